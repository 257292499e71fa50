#pragma once
// Monster death: a monster at 0 health is marked Killed and its kill announced; the killer (a
// living player) gets the monster's experience, alone or shared with the team mates on its map;
// then the monster goes and its inventory drops. All in one fixed step.

#include <cstdint>
#include <optional>

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/timers.hpp"
#include "core/item/events.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/monster/definition.hpp"
#include "core/monster/events.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/spell/components.hpp"
#include "core/team/teams.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::monster {

// How a monster's experience scales with the receiver's level Lp against the monster's Lm: up to
// 1.5 for a stronger monster, down to 0.2 for a weaker one.
float level_modifier(uint32_t player_level, uint32_t monster_level);
// 1 + 3 % per eligible member, at most 1.15.
float team_bonus(uint32_t members);
// A float's whole part as an unsigned 32-bit value (negative and NaN give 0, saturating above).
uint32_t truncate_xp(float value);

// Every living monster at 0 health: marked Killed, KillEvent (the killer is its last attacker; a
// monster without one dies all the same, credited to no one) and MonsterKillEvent to every client.
void health_status(engine::Commands commands,
                   engine::Query<engine::Entity, const common::Health&, const common::LastAttacker*,
                                 const engine::Transform&, const common::Angle&, const MonsterName&,
                                 engine::With<Monster>, engine::Without<Killed>>
                       monsters,
                   engine::EventWriter<common::KillEvent> kills,
                   network::ServerEventWriter<MonsterKillEvent> clients);

// For each KillEvent of a monster by a living player: solo experience for a player in no team,
// else shared among the living team mates on the killer's map.
void handle_xp_distribution(
    engine::EventReader<common::KillEvent> kills, engine::Res<MonsterDefinitions> definitions,
    std::optional<engine::Res<team::Teams>> teams,
    engine::Query<const Monster&, const MonsterDefId&, const map::MapMarker&> victims,
    engine::Query<engine::Entity, const player::Player&, player::PlayerXP&, const common::Level&, const map::MapMarker&,
                  engine::Without<player::Dead>>
        players);

// Every Killed monster is despawned with its children (and the spell it was still charging, while a
// launched one flies on), and its inventory dropped where it fell.
void handle_monster_death(engine::Commands commands,
                          engine::Query<engine::Entity, const Monster&, const engine::Transform&,
                                        const common::Inventory&, const map::MapMarker&, const common::Casting*,
                                        engine::With<Killed>>
                              killed,
                          engine::Query<engine::Entity, engine::With<spell::Spell>,
                                        engine::Without<spell::SpellInitialPosition>>
                              unlaunched,
                          engine::EventWriter<item::DropItemsEvent> drops);

}  // namespace mechanics_core::monster
