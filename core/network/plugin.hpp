#pragma once
// The shared network plugin, added by both programs: the wall clock that stamps chat messages and
// the table of which map each connected client's player is in. It keeps SystemTime (system_time.hpp)
// current once per frame.
//
//   app.add_plugins(mechanics_core::network::Plugin{});
//
// The map-visibility systems that fill MapInterestSet belong with the transport that sends the
// replicated entities.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/network/system_time.hpp"
#include "engine/app/app.hpp"

namespace mechanics_core::network {

// Resource: client id → the name of the map that client's player is in. Entries are added or
// replaced, never removed.
struct MapInterestSet {
  std::unordered_map<uint64_t, std::string> by_client;
};

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::network
