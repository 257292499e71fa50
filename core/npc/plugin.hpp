#pragma once
// The NPC plugin: the replication of NPCs, the NPC definitions' loading and the counter of NPC ids.
//
//   app.add_plugins(mechanics_core::npc::plugin::Plugin{});   // GamePlugin adds it seventh
//
// The spawning of the maps' NPCs is not part of it yet.

#include "engine/app/app.hpp"

namespace mechanics_core::npc::plugin {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::npc::plugin
