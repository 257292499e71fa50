#include <cstdint>
#include <type_traits>
#include <variant>

#include "core/buff/components.hpp"
#include "core/buff/definition.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::buff {

namespace {

enum class Change { Raise, Lower };

// The stats a Buff raises and a Debuff lowers by the flat amount.
bool is_flat(const common::Stat& stat) {
  return stat.is<common::stat::CooldownReduction>() || stat.is<common::stat::CritChance>() ||
         stat.is<common::stat::Evasion>();
}

// One percentage change of `value` by `amount` percent, or its undoing.
uint32_t by_percent(uint32_t value, uint32_t amount, Change change, bool revert) {
  const float s = engine::to_f32(value);
  const float p = engine::to_f32(amount) / 100.0f;
  if (revert) {
    const float divisor = change == Change::Raise ? 1.0f + p : engine::to_f32(amount) / -100.0f + 1.0f;
    return engine::saturating_cast<uint32_t>(s / divisor);
  }
  const uint32_t d = engine::saturating_cast<uint32_t>(s * p);
  return change == Change::Raise ? engine::saturating_add(value, d) : engine::saturating_sub(value, d);
}

void change_stat(common::Stats& stats, const common::Stat& stat, Change change, bool revert) {
  uint32_t& value = common::field_of(stats, stat);
  const uint32_t amount = stat.amount();
  if (is_flat(stat)) {
    const bool adds = (change == Change::Raise) != revert;
    value = adds ? engine::saturating_add(value, amount) : engine::saturating_sub(value, amount);
    return;
  }
  // A buff shortens the cast time: CastTime moves against the other percentage stats.
  if (stat.is<common::stat::CastTime>()) change = change == Change::Raise ? Change::Lower : Change::Raise;
  value = by_percent(value, amount, change, revert);
}

}  // namespace

void BuffEffectKind::apply_to_stats(common::Stats& stats, bool revert) const {
  if (const auto* buff = get_if<buff_effect_kind::Buff>()) {
    change_stat(stats, buff->value, Change::Raise, revert);
  } else if (const auto* debuff = get_if<buff_effect_kind::Debuff>()) {
    change_stat(stats, debuff->value, Change::Lower, revert);
  }
}

ActiveBuff ActiveBuff::create(const BuffDefinition& definition) {
  // Durations are checked when the files are read (core/util/timer_values.hpp): the fallback, a
  // buff that ends at its first step, is never taken.
  engine::Timer timer = engine::Timer::from_seconds(definition.duration, engine::TimerMode::Once)
                            .value_or(engine::Timer{engine::Duration{}, engine::TimerMode::Once});
  return ActiveBuff{definition.id, definition.effects, timer, false};
}

}  // namespace mechanics_core::buff
