/*
 * Refills the pools of living players in each fixed step and lets clients toggle meditation. The
 * three regeneration systems take the same path: step length in milliseconds, a rate from the
 * attributes, then regenerate_step on a copy of the pool. Fractions of a point survive between
 * steps in the pool's regen_accumulator. Meditation reaches them only through PlayerState, which
 * apply_meditation writes.
 */
#include "core/player/regeneration.hpp"

#include <algorithm>
#include <limits>

#include "engine/math/numeric.hpp"

namespace mechanics_core::player {

namespace {

// (bonus × regen × factor) / 100, saturating in u32.
uint32_t rate(uint32_t bonus, uint32_t regen, uint32_t factor) {
  // Dividing last keeps the precision: bonus 120 and regen 12 give 1440 / 100 = 14, while 120 /
  // 100 first would leave only 12. A product too big for u32 stops at its maximum, so a huge
  // attribute cannot wrap round to a tiny rate.
  const uint32_t product = engine::saturating_mul(engine::saturating_mul(bonus, regen), factor);
  return product / 100;
}

}  // namespace

uint32_t step_millis(engine::Duration step) {
  const auto millis = step.as_millis();
  return millis > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(millis);
}

uint32_t health_regen_rate(const common::Pool& health, const common::Attributes& a) {
  // The 100 is the base: with no constitution the rate equals the pool's regen value.
  return rate(engine::saturating_add(a.constitution, 100u), health.regen, 1);
}

uint32_t mana_regen_rate(const common::Pool& mana, const common::Attributes& a, bool meditating) {
  // The factor applies before the division, so meditating can gain more than tenfold: intelligence
  // 20, mental 5 and regen 4 give 122 × 4 = 488, hence 4, but 4880 and hence 48 while meditating.
  return rate(engine::saturating_add(engine::saturating_add(a.intelligence, a.mental / 2), 100u), mana.regen,
              meditating ? 10 : 1);
}

uint32_t stamina_regen_rate(const common::Pool& stamina, const common::Attributes& a, bool meditating) {
  return rate(engine::saturating_add(engine::saturating_add(a.agility, a.constitution / 2), 100u), stamina.regen,
              meditating ? 20 : 1);
}

bool regenerate_step(common::Pool& pool, uint32_t rate, uint32_t step_ms) {
  // A full pool keeps its accumulator, so the leftover progress counts once the pool drops again.
  if (pool.current >= pool.max) return false;
  const uint32_t before = pool.regen_accumulator;
  // At rate 14 and 7 ms a step adds 98; the 128th step reaches 12,544, which gives one point and
  // carries 44 over.
  pool.regen_accumulator = engine::saturating_add(pool.regen_accumulator, engine::saturating_mul(rate, step_ms));
  if (pool.regen_accumulator >= kRegenPerPoint) {
    const uint32_t gained = pool.regen_accumulator / kRegenPerPoint;
    pool.regenerate(gained);
    pool.regen_accumulator -= gained * kRegenPerPoint;
    return true;
  }
  // False here means that nothing was added, because the rate or the step was 0.
  return pool.regen_accumulator != before;
}

void health_regeneration(engine::Res<engine::Time<engine::Fixed>> time,
                         engine::Query<common::Health&, const common::Attributes&, engine::With<Player>,
                                       engine::Without<Dead>>
                             players) {
  const uint32_t ms = step_millis(time->delta());
  for (auto [health, attributes] : players) {
    common::Pool pool = health.get();
    // The component is written only when the step changed the pool, so a full one is left
    // untouched.
    if (regenerate_step(pool, health_regen_rate(pool, attributes), ms)) static_cast<common::Pool&>(*health) = pool;
  }
}

void mana_regeneration(engine::Res<engine::Time<engine::Fixed>> time,
                       engine::Query<common::Mana&, const common::Attributes&, const PlayerState&,
                                     engine::With<Player>, engine::Without<Dead>>
                           players) {
  const uint32_t ms = step_millis(time->delta());
  for (auto [mana, attributes, state] : players) {
    common::Pool pool = mana.get();
    const bool meditating = state == PlayerState::Meditating;
    if (regenerate_step(pool, mana_regen_rate(pool, attributes, meditating), ms)) {
      static_cast<common::Pool&>(*mana) = pool;
    }
  }
}

void stamina_regeneration(engine::Res<engine::Time<engine::Fixed>> time,
                          engine::Query<common::Stamina&, const common::Attributes&, const PlayerState&,
                                        engine::With<Player>, engine::Without<Dead>>
                              players) {
  const uint32_t ms = step_millis(time->delta());
  for (auto [stamina, attributes, state] : players) {
    common::Pool pool = stamina.get();
    const bool meditating = state == PlayerState::Meditating;
    if (regenerate_step(pool, stamina_regen_rate(pool, attributes, meditating), ms)) {
      static_cast<common::Pool&>(*stamina) = pool;
    }
  }
}

void apply_meditation(engine::EventReader<network::FromClient<StateChange>> requests,
                      engine::Query<const Player&, PlayerState&, engine::Without<Dead>> players) {
  for (const auto& request : requests.read()) {
    // Requests apply one after another, so two from one client in the same step take Idle to
    // Meditating and back; from Casting they end in Idle, as the earlier state is not remembered.
    // A request whose client has no living player does nothing.
    for (auto [player, state] : players) {
      if (player.value != request.client_id) continue;
      switch (state.get()) {
        case PlayerState::Idle:
        case PlayerState::Moving:
        case PlayerState::Casting: *state = PlayerState::Meditating; break;
        case PlayerState::Meditating: *state = PlayerState::Idle; break;
        case PlayerState::Dashing:
        case PlayerState::Attacking:
        case PlayerState::Paralized: break;
      }
    }
  }
}

}  // namespace mechanics_core::player
