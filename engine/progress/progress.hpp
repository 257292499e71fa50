#pragma once
// Loading-progress tracking for a state type S: a table of automatic transitions (from → to), and
// what counts as progress while S holds a value of the table.
//
// Each frame, in Last, the tracker sums the progress of the frame: what systems reported through
// Progress<S>, plus one unit per handle of TrackedAssets<S> (done once loaded with its
// dependencies). When the current value has an entry and done ≥ total, it requests the entry's
// target. With nothing reporting the total is 0, so the request comes at the end of the first
// frame spent in the source value.
//
// A handle that failed counts as done, so a broken file cannot hold a state for ever; the tracker
// logs it once.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/handle.hpp"
#include "engine/log/log.hpp"

namespace engine::progress {

inline constexpr log::Logger logger{"engine::progress"};

struct Counts {
  uint64_t done = 0;
  uint64_t total = 0;

  constexpr bool complete() const { return done >= total; }
  constexpr Counts& operator+=(Counts other) {
    done += other.done;
    total += other.total;
    return *this;
  }
  friend constexpr bool operator==(const Counts&, const Counts&) = default;
};

// This frame's reports for S: systems add (done, total); the tracker reads and clears them in Last.
template <class S>
class Progress {
 public:
  void report(uint64_t done, uint64_t total) { counts_ += Counts{done, total}; }
  Counts counts() const { return counts_; }
  void clear() { counts_ = {}; }

 private:
  Counts counts_;
};

// The handles whose loading S waits for. The game inserts a whole list, which replaces any
// existing one.
template <class S>
struct TrackedAssets {
  std::vector<asset::UntypedHandle> handles;
};

// One unit per handle, done when it is loaded with its dependencies or has failed. A failure is
// logged once per asset, remembered in `reported`.
inline Counts asset_progress(const asset::AssetServer& server, const std::vector<asset::UntypedHandle>& handles,
                             std::vector<asset::AssetId>& reported) {
  Counts counts{0, handles.size()};
  for (const auto& handle : handles) {
    switch (server.dependency_load_state(handle.id())) {
      case asset::LoadState::Loaded:
        ++counts.done;
        break;
      case asset::LoadState::Failed:
        ++counts.done;
        if (std::find(reported.begin(), reported.end(), handle.id()) == reported.end()) {
          reported.push_back(handle.id());
          logger.warn("Asset {} failed to load; counting it as done",
                      server.path_of(handle.id()).value_or("(freed)"));
        }
        break;
      case asset::LoadState::NotLoaded:
      case asset::LoadState::Loading:
        break;
    }
  }
  return counts;
}

template <class S>
class ProgressTracker {
 public:
  struct Transition {
    S from;
    S to;
  };

  explicit ProgressTracker(std::vector<Transition> table) : table_(std::move(table)) {}

  // The target for the current value, when the table has an entry for it.
  const S* target_for(const S& current) const {
    for (const auto& t : table_) {
      if (t.from == current) return &t.to;
    }
    return nullptr;
  }

  // The tracker's step at the end of a frame: the state to request, if any. `assets` and
  // `server` may be absent.
  std::optional<S> check(const S& current, Counts reported, const TrackedAssets<S>* assets,
                         const asset::AssetServer* server) {
    const S* target = target_for(current);
    if (!target) return std::nullopt;
    Counts counts = reported;
    if (assets && server) counts += asset_progress(*server, assets->handles, failures_logged_);
    if (!counts.complete()) return std::nullopt;
    return *target;
  }

  const std::vector<Transition>& table() const { return table_; }

 private:
  std::vector<Transition> table_;
  std::vector<asset::AssetId> failures_logged_;
};

}  // namespace engine::progress
