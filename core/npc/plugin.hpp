#pragma once
// The NPC plugin: the replication of NPCs, the NPC definitions' loading, the counter of NPC ids and
// the spawning of the maps' NPCs.
//
//   app.add_plugins(mechanics_core::npc::plugin::Plugin{});   // GamePlugin adds it seventh
//
// NPCs are spawned once, on entering ServerState Connected, where the simulation runs (a server, or
// single-player). Nothing but collision resolution moves them, and nothing removes them.

#include <cstdint>
#include <string>

#include "core/map/map.hpp"
#include "core/npc/components.hpp"
#include "core/npc/definition.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::npc::plugin {

// One NPC per placement of every map, ids from NextNpcId in spawn order. Placements naming no
// definition are skipped with a warning; without any definitions, nothing is spawned.
void spawn_npcs_from_map(engine::Commands commands, engine::Query<const map::Map&> maps,
                         engine::Res<NpcDefinitions> definitions, engine::ResMut<NextNpcId> next_id);

// Spawns one NPC of the definition with this id in the named map at (x, y).
void spawn_npc(engine::Commands& commands, const NpcDefinition& definition, uint64_t npc_id, std::string map_name,
               float x, float y);

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::npc::plugin
