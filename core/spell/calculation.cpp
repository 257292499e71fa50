#include <cstdint>
#include <variant>

#include "core/spell/definition.hpp"

namespace mechanics_core::spell {

namespace {

// A float number after a change: the sum when it is above the floor, else the floor (a NaN sum
// too).
float changed(float value, float delta, float floor) {
  const float sum = value + delta;
  return sum > floor ? sum : floor;
}

void apply(CalculatedSpell& spell, const SpellModifier& modifier) {
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, spell_modifier::AddEffect>) {
          spell.effects.push_back(m.value);
        } else if constexpr (std::is_same_v<M, spell_modifier::Cost>) {
          // Two's-complement addition; a result below 1, read as signed, costs 1.
          uint32_t cost = spell.cost + static_cast<uint32_t>(m.value);
          if (static_cast<int32_t>(cost) < 1) cost = 1;
          spell.cost = cost;
        } else if constexpr (std::is_same_v<M, spell_modifier::Cooldown>) {
          spell.cooldown = changed(spell.cooldown, m.delta, 0.1f);
        } else if constexpr (std::is_same_v<M, spell_modifier::Range>) {
          spell.range = changed(spell.range, m.delta, 0.0f);
        } else if constexpr (std::is_same_v<M, spell_modifier::Radius>) {
          spell.radius = changed(spell.radius, m.delta, 0.0f);
        } else if constexpr (std::is_same_v<M, spell_modifier::Speed>) {
          spell.speed = changed(spell.speed, m.delta, 0.0f);
        } else {
          static_assert(std::is_same_v<M, spell_modifier::CastTime>);
          spell.cast_time = changed(spell.cast_time, m.delta, 0.0f);
        }
      },
      modifier.variant());
}

// The modifiers of the upgrades from level 2 up to `level`, in order (keys 0 and 1 are the base
// record).
template <class F>
void for_each_upgrade(const SpellDefinition& spell, uint32_t level, F f) {
  if (level <= 1 || !spell.upgrades) return;
  for (auto it = spell.upgrades->lower_bound(2); it != spell.upgrades->end() && it->first <= level; ++it) {
    for (const SpellModifier& modifier : it->second) f(modifier);
  }
}

}  // namespace

CalculatedSpell SpellDefinition::calculate_for_level(uint32_t level) const {
  CalculatedSpell spell{effects, cost, cooldown, cast_time, range, radius, speed, duration};
  for_each_upgrade(*this, level, [&](const SpellModifier& modifier) { apply(spell, modifier); });
  return spell;
}

float SpellDefinition::range_at_level(uint32_t level) const {
  // The range alone, as calculate_for_level changes it, without copying the effects.
  CalculatedSpell only_range{{}, cost, cooldown, cast_time, range, radius, speed, duration};
  for_each_upgrade(*this, level, [&](const SpellModifier& modifier) {
    if (modifier.get_if<spell_modifier::Range>()) apply(only_range, modifier);
  });
  return only_range.range;
}

uint32_t SpellDefinition::max_level() const {
  if (!upgrades || upgrades->empty()) return 1;
  return upgrades->rbegin()->first;
}

}  // namespace mechanics_core::spell
