/*
 * Advances the timed state of monsters by one fixed step. Regeneration passes each kind of pool
 * through one integer routine, which keeps the fraction of a point in the pool itself from step to
 * step. The timer systems tick a component and, once it has finished, set the monster back to Idle
 * or despawn the sensor. Regeneration and the two state timers skip monsters marked Killed, while
 * melee sensors run out whatever their owner's state.
 */
#include "core/monster/pools.hpp"

#include <algorithm>

#include "engine/math/numeric.hpp"

namespace mechanics_core::monster {

namespace {

// Whole milliseconds of the step: 7 at 1/128 s.
uint32_t step_millis(const engine::Time<engine::Fixed>& time) {
  return engine::saturating_cast<uint32_t>(time.delta_secs() * 1000.0f);
}

template <class P>
void regen_all(const engine::Time<engine::Fixed>& time, engine::Query<P&, engine::With<Monster>, engine::Without<Killed>>& pools,
               bool keep_empty) {
  const uint32_t ms = step_millis(time);
  for (engine::Mut<P> pool : pools) regenerate_monster_pool(pool.get_mut(), ms, keep_empty);
}

}  // namespace

void regenerate_monster_pool(common::Pool& pool, uint32_t ms, bool keep_empty) {
  if (pool.current >= pool.max) return;
  if (keep_empty && pool.current == 0) return;
  // Counts thousandths of a point: regen 5 over 7 ms adds 35, so 28 steps reach 980 and the 29th
  // reaches 1015, which gives 1 point and leaves 15.
  pool.regen_accumulator = engine::wrapping_add(pool.regen_accumulator, engine::wrapping_mul(pool.regen, ms));
  if (pool.regen_accumulator >= 1000) {
    // The sum saturates before it is capped, so a huge gain ends at max instead of wrapping round
    // to a small value.
    pool.current = std::min(pool.max, engine::saturating_add(pool.current, pool.regen_accumulator / 1000));
    pool.regen_accumulator %= 1000;
  }
}

void health_regen(engine::Res<engine::Time<engine::Fixed>> time,
                  engine::Query<common::Health&, engine::With<Monster>, engine::Without<Killed>> pools) {
  // A monster at 0 health that does not carry Killed yet still matches this query; passing true
  // keeps it from healing back above 0.
  regen_all(*time, pools, true);
}

void mana_regen(engine::Res<engine::Time<engine::Fixed>> time,
                engine::Query<common::Mana&, engine::With<Monster>, engine::Without<Killed>> pools) {
  regen_all(*time, pools, false);
}

void stamina_regen(engine::Res<engine::Time<engine::Fixed>> time,
                   engine::Query<common::Stamina&, engine::With<Monster>, engine::Without<Killed>> pools) {
  regen_all(*time, pools, false);
}

void reset_attack_state(engine::Res<engine::Time<engine::Fixed>> time,
                        engine::Query<MonsterState&, common::AttackTimer&, engine::With<Monster>, engine::Without<Killed>>
                            monsters) {
  for (auto [state, timers] : monsters) {
    if (state.get() != MonsterState::Attacking) continue;
    if (timers->attack_state.tick(time->delta()).finished()) {
      *state = MonsterState::Idle;
      // The AttackTimer stays on the monster, unlike the cast timer, so it has to be wound back
      // for the next attack.
      timers->attack_state.reset();
    }
  }
}

void handle_spell_casting_state(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                                engine::Query<engine::Entity, MonsterState&, common::CastingTimer&,
                                              engine::With<Monster>, engine::Without<Killed>>
                                    monsters) {
  for (auto [entity, state, timer] : monsters) {
    if (state.get() != MonsterState::Casting) continue;
    if (timer->value.tick(time->delta()).finished()) {
      *state = MonsterState::Idle;
      commands.entity(entity).remove<common::CastingTimer>();
    }
  }
}

void tick_monster_attack_timers(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                                engine::Query<engine::Entity, common::MeleeAttackTimer&> sensors) {
  for (auto [sensor, lifetime] : sensors) {
    if (lifetime->value.tick(time->delta()).finished()) commands.entity(sensor).despawn_recursive();
  }
}

}  // namespace mechanics_core::monster
