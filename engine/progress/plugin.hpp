#pragma once
// ProgressPlugin<S>: the loading-progress tracker of state type S in the app.
//
//   app.add_plugins(progress::ProgressPlugin<ServerState>{{{ServerState::Loading, ServerState::Migrating}}});
//   app.insert_resource(progress::TrackedAssets<ServerState>{handles});   // replaces any earlier list
//   void report(ResMut<progress::Progress<ServerState>> progress) { progress->report(done, total); }
//
// The check runs in Last (see progress.hpp); S must be registered with insert_state.

#include <optional>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/progress/progress.hpp"

namespace engine::progress {

template <class S>
void track_progress(ResMut<ProgressTracker<S>> tracker, ResMut<Progress<S>> progress, Res<State<S>> state,
                    NextState<S>& next, std::optional<Res<TrackedAssets<S>>> assets,
                    std::optional<Res<asset::AssetServer>> server) {
  const std::optional<S> target = tracker.bypass_change_detection().check(
      state->get(), progress.get().counts(), assets ? &assets->get() : nullptr, server ? &server->get() : nullptr);
  progress.bypass_change_detection().clear();
  if (target) next.set(*target);
}

template <class S>
struct ProgressPlugin {
  std::vector<typename ProgressTracker<S>::Transition> transitions;

  void build(App& app) {
    app.insert_resource(ProgressTracker<S>(std::move(transitions)));
    app.init_resource<Progress<S>>();
    app.add_systems(Last, track_progress<S>);
  }
};

}  // namespace engine::progress
