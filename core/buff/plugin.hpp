#pragma once
// The buff plugin: the buff definitions' loading, the counter of ground-buff ids, the replication
// of ground and active buffs and the buff events.
//
//   app.add_plugins(mechanics_core::buff::plugin::Plugin{});   // GamePlugin adds it third
//
// The spawning, pickup, ticking and clean-up systems are not part of it yet.

#include "engine/app/app.hpp"

namespace mechanics_core::buff::plugin {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::buff::plugin
