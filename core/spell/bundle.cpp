/*
 * Turns one cast, with its numbers already calculated for the caster's level, into the component
 * values of a new spell entity. from_calculated passes each calculated effect through
 * prepare_effect, which gives timed effects their timers and per-tick value, then packs the
 * results with the caster's identity and position. Nothing is spawned here; the caller hands the
 * bundle to its commands.
 */
#include "core/spell/bundle.hpp"

#include <algorithm>
#include <utility>

#include "engine/math/numeric.hpp"

namespace mechanics_core::spell {

namespace {

// Content values are checked when the files are read (core/util/timer_values.hpp) and upgrades
// keep them in range, so the fallback, a zero-length timer, is never taken.
engine::Timer timer_of(float seconds, engine::TimerMode mode) {
  return engine::Timer::from_seconds(seconds, mode).value_or(engine::Timer{engine::Duration{}, mode});
}

}  // namespace

SpellEffect prepare_effect(const SpellEffect& effect) {
  // Kind and type are copied, while the optional timer, interval and value start empty. An instant
  // effect is returned in just this form.
  SpellEffect prepared{effect.kind, effect.ty, std::nullopt, std::nullopt, std::nullopt, false};
  const auto* timed = effect.ty.get_if<effect_type::Timed>();
  if (!timed) return prepared;
  const TimedSpec& timing = timed->value;
  // A duration of 3 s with an interval of 1 s gives 3 ticks; an interval of 0 counts as one.
  const uint32_t ticks =
      timing.interval > 0.0f ? engine::saturating_cast<uint32_t>(timing.duration / timing.interval) : 1;
  prepared.timer = timer_of(timing.duration, engine::TimerMode::Once);
  if (timing.interval > 0.0f) prepared.interval = timer_of(timing.interval, engine::TimerMode::Repeating);
  if (const auto* damage = effect.kind.get_if<effect_kind::Damage>()) {
    // Damage of 30 over 3 ticks stores 10. An interval longer than the duration gives 0 ticks, and
    // the max then keeps the divisor at 1.
    prepared.value = damage->value / std::max(ticks, 1u);
  } else {
    prepared.value = ticks;
  }
  return prepared;
}

SpellBundle SpellBundle::from_calculated(uint64_t spell_id, engine::Entity caster, uint64_t caster_id,
                                         SpellCasterType caster_type, const engine::Transform& caster_transform,
                                         float started, float angle, const SpellDefinition& definition,
                                         const CalculatedSpell& calculated) {
  SpellEffects effects;
  effects.value.reserve(calculated.effects.size());
  for (const SpellEffect& effect : calculated.effects) effects.value.push_back(prepare_effect(effect));
  // The values are positional and must follow the type order of SpellBundle's base. The range
  // starts with 0 as its current value, which the release later fills in.
  return {{{Spell{spell_id},
           SpellName{definition.name},
           SpellDefId{definition.id},
           caster_transform,
           common::Angle{angle},
           std::move(effects),
           SpellRange{0.0f, calculated.range},
           SpellSpeed{calculated.speed},
           SpellRadius{calculated.radius},
           SpellDuration{timer_of(calculated.duration, engine::TimerMode::Once)},
           SpellCastTimer{timer_of(calculated.cast_time, engine::TimerMode::Once), started},
           SpellState::Charging,
           SpellCaster{caster_id, caster, caster_type},
           network::Replicated{}}}};
}

}  // namespace mechanics_core::spell
