#pragma once
// The monster's melee swing: an Attacking monster whose cooldown is over swings at its target when
// that is a living player of its map within 70 units: the damage is rolled (physical attack ± 10,
// at least 1, doubled on a critical), the map's clients hear the swing, and a sensor the size of
// the monster appears 30 units in front of it; the collision stage turns its touch into the hit.

#include <cstdint>

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/map/membership.hpp"
#include "core/monster/ai/components.hpp"
#include "core/monster/ai/targets.hpp"
#include "core/monster/components.hpp"
#include "core/network/sending.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::monster::ai {

inline constexpr float kMeleeReach = 30.0f;     // the sensor's distance in front of the monster
inline constexpr float kMeleeSensorSecs = 0.3f;  // the sensor's lifetime
inline constexpr uint32_t kMinCritChance = 5;    // percent

// Seconds between two swings: 10 / max(attack_speed, 1).
float monster_melee_cooldown_secs(uint32_t attack_speed);

// Damage of a swing: physical_attack + variance (−10..10), at least 1, doubled when critical.
uint32_t monster_melee_damage(uint32_t physical_attack, int32_t variance, bool critical);

// Fixed step; nothing in Learn.
void melee_attack_system(
    engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time, RoundStateRes round,
    LivingPlayers players,
    engine::Query<engine::Entity, const Monster&, const engine::Transform&, const MonsterState&, const MonsterSize&,
                  const map::MapMarker&, const MonsterTarget*, const common::Stats&, const common::Angle&,
                  common::AttackTimer&>
        monsters,
    network::ServerEventWriter<common::MeleeSwingEvent> clients, engine::Res<map::MapMarkerDB> markers);

}  // namespace mechanics_core::monster::ai
