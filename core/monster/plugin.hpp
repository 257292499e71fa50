#pragma once
// The monster plugin: the monster definitions' loading, the counter of monster ids, the
// replication of monsters and the spawn request of a round.
//
//   app.add_plugins(mechanics_core::monster::plugin::Plugin{});   // GamePlugin adds it first
//
// The monster AI, pathing and the monster systems (spawning from requests, death, pools, timers)
// are not part of it yet.

#include "engine/app/app.hpp"

namespace mechanics_core::monster::plugin {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::monster::plugin
