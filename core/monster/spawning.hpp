#pragma once
// Turning the round's spawn requests into monsters: each gets its bundle, its map, its definition
// id, its capsule and its thinker.

#include "core/monster/events.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::monster {

// One monster per SpawnMonsterEvent, in arrival order. A definition that lists an item more than
// once is reported (the monster carries every copy all the same).
void handle_monster_spawns(engine::Commands commands, engine::EventReader<SpawnMonsterEvent> requests);

}  // namespace mechanics_core::monster
