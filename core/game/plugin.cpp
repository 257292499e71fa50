/*
 * Assembles the simulation on an App in a single pass. Shared foundations come first, each guarded
 * so that a program may supply its own, then the features, then the two top-level states. The
 * transition tables of those states are turned into progress trackers, which move each state on
 * once its loading is done.
 */
#include "core/game/plugin.hpp"

#include "core/assets/plugin.hpp"
#include "core/buff/plugin.hpp"
#include "core/chat/plugin.hpp"
#include "core/collisions/plugin.hpp"
#include "core/inventory/plugin.hpp"
#include "core/item/plugin.hpp"
#include "core/map/membership.hpp"
#include "core/map/plugin.hpp"
#include "core/monster/plugin.hpp"
#include "core/network/conditions.hpp"
#include "core/npc/plugin.hpp"
#include "core/player/plugin.hpp"
#include "core/spell/plugin.hpp"
#include "core/state/app_state.hpp"
#include "core/state/plugin.hpp"
#include "core/team/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/progress/plugin.hpp"

namespace mechanics_core {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core"};

// The array is taken by reference so that its length N is deduced: a row added to a transition
// table reaches the tracker with no change here.
template <class S, std::size_t N>
engine::progress::ProgressPlugin<S> tracker_of(const state::AutoTransition<S> (&table)[N]) {
  engine::progress::ProgressPlugin<S> tracker;
  for (const auto& t : table) tracker.transitions.push_back({t.from, t.to});
  return tracker;
}

}  // namespace

void GamePlugin::build(engine::App& app) const {
  // Asks for the kind, not the exact type, because the gate's type varies with its condition; a
  // gate built with a lambda also counts.
  if (!app.is_plugin_kind_added<assets::AssetLoadPluginKind>()) {
    logger.info("Adding assetLoad plugin");
    app.add_plugins(assets::AssetLoadPlugin{&network::has_authority});
  }
  if (!app.is_plugin_added<engine::StatesPlugin>()) {
    logger.info("Adding states plugin");
    app.add_plugins(engine::StatesPlugin{});
  }
  app.init_resource<map::MapMarkerDB>();

  app.add_plugins(monster::plugin::Plugin{}, spell::plugin::Plugin{}, buff::plugin::Plugin{}, item::plugin::Plugin{},
                  player::plugin::Plugin{}, inventory::InventoryPlugin{}, npc::plugin::Plugin{},
                  map::plugin::Plugin{maps_folder}, collisions::CollisionPlugin{}, team::plugin::Plugin{},
                  chat::Plugin{}, state::GameStatePlugin{});

  app.insert_state(state::ServerState::Loading);
  app.insert_state(state::AppState::Splash);
  app.add_plugins(tracker_of(state::kAppStateTransitions), tracker_of(state::kServerStateTransitions));
  // Starts without handles, so the screens wait for no asset until some are added.
  app.insert_resource(engine::progress::TrackedAssets<state::AppState>{});
}

}  // namespace mechanics_core
