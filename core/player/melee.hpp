#pragma once
// Melee swings: the Melee request, the cooldown and attack-state timers, and the sensor entity in
// front of the swinging player whose overlaps the collision stage turns into hits. Blocking is
// part of the protocol and has no effect here.

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/map/membership.hpp"
#include "core/network/events.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::player {

inline constexpr uint32_t kSwingCost = 10;
inline constexpr float kSwingReach = 50.0f;       // world units in front of the player
inline constexpr uint32_t kSwingBaseDamage = 25;  // added to physical_attack
inline constexpr float kSensorSecs = 0.3f;

// 0.8 / (1 + attack_speed / 100) seconds: 0.8 s at 0, 0.4 s at 100.
float melee_cooldown_secs(uint32_t attack_speed);

// For each Melee request of a living player that is neither casting nor meditating, whose cooldown
// has run out and who has 10 stamina: pays, turns Attacking (a paralysed player stays Paralized),
// restarts the cooldown, rolls the critical hit, tells the clients of the player's map and spawns
// the sensor 50 units ahead along the facing.
void handle_melee(engine::Commands commands, engine::EventReader<network::FromClient<Melee>> swings,
                  engine::Query<engine::Entity, const Player&, PlayerState&, common::AttackTimer&, common::Stamina&,
                                const common::Stats&, const engine::Transform&, const common::Angle&,
                                const map::MapMarker&, engine::Without<Dead>>
                      players,
                  network::ServerEventWriter<common::MeleeSwingEvent> clients, engine::Res<map::MapMarkerDB> markers);

// Advances every melee cooldown (players' and monsters', dead or alive) and every sensor's
// lifetime; a sensor whose lifetime is over is despawned with its children.
void tick_attack_timers(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                        engine::Query<common::AttackTimer&> cooldowns,
                        engine::Query<engine::Entity, common::MeleeAttackTimer&> sensors);

// An Attacking living player is Idle again after 0.3 s of attacking time.
void reset_attack_state(engine::Res<engine::Time<engine::Fixed>> time,
                        engine::Query<PlayerState&, common::AttackTimer&, engine::With<Player>, engine::Without<Dead>>
                            players);

}  // namespace mechanics_core::player
