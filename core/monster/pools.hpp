#pragma once
// What keeps monsters ticking between decisions: their pools refill, the Attacking and Casting
// states end when their timers do, and spent melee sensors disappear.

#include <cstdint>

#include "core/common/pool.hpp"
#include "core/common/timers.hpp"
#include "core/monster/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::monster {

// One step of a monster's regeneration over `ms` whole milliseconds: regen points a second, the
// thousandths carried in the accumulator; a full pool gathers nothing. `keep_empty` leaves a pool
// at 0 as it is (health: the dead do not heal).
void regenerate_monster_pool(common::Pool& pool, uint32_t ms, bool keep_empty);

// Every living monster's pool of the kind, each fixed step.
void health_regen(engine::Res<engine::Time<engine::Fixed>> time,
                  engine::Query<common::Health&, engine::With<Monster>, engine::Without<Killed>> pools);
void mana_regen(engine::Res<engine::Time<engine::Fixed>> time,
                engine::Query<common::Mana&, engine::With<Monster>, engine::Without<Killed>> pools);
void stamina_regen(engine::Res<engine::Time<engine::Fixed>> time,
                   engine::Query<common::Stamina&, engine::With<Monster>, engine::Without<Killed>> pools);

// An Attacking monster is Idle again once its attack-state timer has run out.
void reset_attack_state(engine::Res<engine::Time<engine::Fixed>> time,
                        engine::Query<MonsterState&, common::AttackTimer&, engine::With<Monster>, engine::Without<Killed>>
                            monsters);

// A Casting monster is Idle again once its cast timer has run out; the timer goes.
void handle_spell_casting_state(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                                engine::Query<engine::Entity, MonsterState&, common::CastingTimer&,
                                              engine::With<Monster>, engine::Without<Killed>>
                                    monsters);

// Every melee sensor's lifetime runs; a spent one is despawned with its children.
void tick_monster_attack_timers(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                                engine::Query<engine::Entity, common::MeleeAttackTimer&> sensors);

}  // namespace mechanics_core::monster
