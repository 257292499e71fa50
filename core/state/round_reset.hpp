#pragma once
// The round reset: the members of the Learn-phase chain that clear what the last round left behind
// and prepare the next one. GameStatePlugin runs them, with start_learn_timer,
// spawn_players_at_team_spawns and respawn_monsters_for_round, as one chain on entering
// RoundState Learn where a server runs or the game is single-player, in this order:
//
//   start_learn_timer, increment_round_counter, spawn_players_at_team_spawns,
//   cleanup_ground_items, cleanup_monsters, cleanup_ground_buffs, spawn_map_buffs,
//   reset_players, respawn_monsters_for_round, remove_treasure_from_inventories
//
// The order matters: the counter advances before the monsters are scaled by it, and the old
// monsters and ground buffs are gone before new ones are requested. The events written here are
// read later, in the fixed steps, so the requested buffs and monsters appear after the chain.

#include "core/buff/components.hpp"
#include "core/buff/events.hpp"
#include "core/collisions/collider.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/item/components.hpp"
#include "core/item/definition.hpp"
#include "core/map/map.hpp"
#include "core/monster/components.hpp"
#include "core/player/colliders.hpp"
#include "core/player/components.hpp"
#include "core/spell/events.hpp"
#include "core/state/resources.hpp"
#include "core/state/spawn_points.hpp"  // spawn_players_at_team_spawns
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::state {

// The collider of a living player; a respawn restores the same one, death swaps it.
using player::living_player_collider;

// RoundCounter + 1: the N-th round since start-up plays with the number N.
void increment_round_counter(engine::ResMut<RoundCounter> counter);

// Despawn every ground item, monster (whatever its state) and ground buff, with descendants.
void cleanup_ground_items(engine::Commands commands, engine::Query<engine::Entity, engine::With<item::Item>> items);
void cleanup_monsters(engine::Commands commands, engine::Query<engine::Entity, engine::With<monster::Monster>> monsters);
// Also asks, every time, for the active buffs of each player to vanish (one request per player).
void cleanup_ground_buffs(engine::Commands commands, engine::Query<engine::Entity, engine::With<buff::Buff>> buffs,
                          engine::Query<engine::Entity, const player::Player&, engine::With<buff::ActiveBuffs>> buffed,
                          engine::EventWriter<buff::CleanupBuffsEvent> cleanups);

// One ground-buff request per buff point of every map, unchecked.
void spawn_map_buffs(engine::Query<const map::Map&> maps, engine::EventWriter<buff::SpawnBuffEvent> spawns);

// Every player, dead or alive: Idle, full pools, the living-player collider, and a request to end
// its spell effects. Dead players stay dead (Dead and the respawn timer are kept).
void reset_players(engine::Commands commands,
                   engine::Query<engine::Entity, const player::Player&, player::PlayerState&, common::Health&,
                                 common::Mana&, common::Stamina&>
                       players,
                   engine::EventWriter<spell::CleanupPlayerEffectsEvent> cleanups);

// Takes every treasure out of the living players' inventories (destroyed, not dropped). Slots of
// unknown items stay, with a warning each time.
void remove_treasure_from_inventories(
    engine::Query<const player::Player&, common::Inventory&, engine::Without<player::Dead>> players,
    engine::Res<item::ItemDefinitions> definitions);

}  // namespace mechanics_core::state
