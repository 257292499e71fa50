#pragma once
// Staged scenes of the drawn world's second half, for pictures and the busy-match benchmark. Each
// places replicated-looking players, monsters, spells, items, buffs and NPCs on the first map and
// plays the server's events at set times, counted from the frame the scene has settled, so that
// the picture (taken 94 frames of 1/60 s later) catches each effect at a chosen moment:
//
//   combat      projectiles at several angles (one pointing left, mirrored), a charging spell with
//               the range preview half grown, impacts with their hit markers, an ordinary slow and
//               an ice block
//   effects     the treasure holder's rings in the Hold phase with his buff row, a dash, a
//               meditation, a level-up burst, a ghost over his corpse, ground buffs
//   creatures   the three monsters in several states and facings, a monster corpse, the seven
//               items lying and a coin mid-hop, both NPCs
//   busy-match  10 players, 20 monsters, 20 projectiles flying and turning, impacts and hit markers
//               every few frames, slows, level-ups, items dropping, ground and active buffs, NPCs:
//               busy in every frame, for the frame benchmark

#include <string_view>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"

namespace game::staged {

bool is_world_scene(std::string_view name);

// Places the scene's entities (the match has been entered already).
void stage_world(engine::World& world, std::string_view scene);

// The scene's timed events.
void add_world_scene(engine::App& app, std::string_view scene);

}  // namespace game::staged
