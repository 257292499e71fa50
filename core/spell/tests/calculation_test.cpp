// A spell's numbers at a level: the base at levels 0 and 1, then each upgrade level's modifiers in
// order, with the floors of each number.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "core/spell/definition.hpp"

namespace mechanics_core::spell {
namespace {

using Upgrades = std::map<uint32_t, std::vector<SpellModifier>>;

// Effects are instant unless a type is given, which suits the tests that only care about the kind.
SpellEffect effect_of(EffectKind kind, EffectType type = effect_type::Instant{}) {
  SpellEffect e;
  e.kind = kind;
  e.ty = type;
  return e;
}

// Every field that a modifier can change gets a value above its floor, so the tests can tell a
// lowered number from a floored one.
SpellDefinition base(std::optional<Upgrades> upgrades = std::nullopt) {
  SpellDefinition d;
  d.id = 4;
  d.name = "Test bolt";
  d.cost = 10;
  d.cooldown = 2.0f;
  d.speed = 400.0f;
  d.range = 300.0f;
  d.duration = 1.5f;
  d.cast_time = 0.5f;
  d.radius = 12.0f;
  d.effects = {effect_of(effect_kind::Damage{40})};
  d.upgrades = std::move(upgrades);
  return d;
}

// The modifiers under keys 0 and 1 must have no effect, since upgrades count from level 2. A spell
// with no upgrade map and one with an empty map both stay at the base, however high the level.
TEST(SpellLevels, LevelsZeroAndOneAndSpellsWithoutUpgradesGiveTheBase) {
  const CalculatedSpell expected{{effect_of(effect_kind::Damage{40})}, 10, 2.0f, 0.5f, 300.0f, 12.0f, 400.0f, 1.5f};
  const Upgrades every_level{{0, {spell_modifier::Cost{5}}}, {1, {spell_modifier::Range{50.0f}}},
                             {2, {spell_modifier::Speed{10.0f}}}};
  EXPECT_EQ(base(every_level).calculate_for_level(0), expected);
  EXPECT_EQ(base(every_level).calculate_for_level(1), expected);
  EXPECT_EQ(base().calculate_for_level(7), expected);
  EXPECT_EQ(base(Upgrades{}).calculate_for_level(7), expected);
}

TEST(SpellLevels, UpgradesApplyUpToTheLevelInOrder) {
  const SpellEffect burn = effect_of(effect_kind::Damage{9}, effect_type::Timed{{3.0f, 1.0f}});
  const SpellEffect slow = effect_of(effect_kind::Debuff{common::stat::Speed{20}}, effect_type::Timed{{2.0f, 0.0f}});
  const SpellDefinition d = base(Upgrades{{2, {spell_modifier::AddEffect{burn}, spell_modifier::Range{-100.0f},
                                               spell_modifier::Range{50.0f}}},
                                          {4, {spell_modifier::AddEffect{slow}, spell_modifier::Radius{3.0f}}}});
  // Range goes 300 - 100 + 50 = 250. Radius is still 12 because its modifier sits under key 4,
  // above the level asked for.
  const CalculatedSpell at3 = d.calculate_for_level(3);  // key 2 only
  EXPECT_EQ(at3.range, 250.0f);
  EXPECT_EQ(at3.radius, 12.0f);
  EXPECT_EQ(at3.effects, (std::vector<SpellEffect>{d.effects[0], burn}));
  // Levels beyond the highest key are accepted and give the same numbers as that key: radius 12 +
  // 3 = 15.
  const CalculatedSpell at10 = d.calculate_for_level(10);  // keys 2 and 4, the effects after the base ones
  EXPECT_EQ(at10.radius, 15.0f);
  EXPECT_EQ(at10.effects, (std::vector<SpellEffect>{d.effects[0], burn, slow}));
  EXPECT_EQ(at10.duration, 1.5f);  // never changed
  // range_at_level gives the range without the other numbers and must agree with the full
  // calculation at every level, including those between and beyond the keys.
  for (uint32_t level = 0; level <= 10; ++level) EXPECT_EQ(d.range_at_level(level), d.calculate_for_level(level).range) << level;
  // The maximum level is the highest key, not the number of entries, and 1 when there are no
  // upgrades.
  EXPECT_EQ(d.max_level(), 4u);
  EXPECT_EQ(base().max_level(), 1u);
}

TEST(SpellLevels, EachNumberKeepsItsFloor) {
  // Each row applies one modifier at level 2 and lists all five numbers, so a modifier that also
  // touched another number would fail.
  struct Case {
    SpellModifier modifier;
    uint32_t cost;
    float cooldown, cast_time, range, speed;
  };
  // The floors are 1 for cost, 0.1 for cooldown and 0 for cast time, range and speed. Cost -9
  // lands exactly on its floor and -8 stays just above it. The largest cost modifier gives 10 +
  // 2147483647 = 2147483657, which read as a signed 32-bit number is -2147483639 and so ends at 1.
  const Case cases[] = {
      {spell_modifier::Cost{-100}, 1, 2.0f, 0.5f, 300.0f, 400.0f},
      {spell_modifier::Cost{-9}, 1, 2.0f, 0.5f, 300.0f, 400.0f},
      {spell_modifier::Cost{-8}, 2, 2.0f, 0.5f, 300.0f, 400.0f},
      {spell_modifier::Cost{2147483647}, 1, 2.0f, 0.5f, 300.0f, 400.0f},  // wraps below 1 read as signed
      {spell_modifier::Cooldown{-5.0f}, 10, 0.1f, 0.5f, 300.0f, 400.0f},
      {spell_modifier::Cooldown{-1.5f}, 10, 0.5f, 0.5f, 300.0f, 400.0f},
      {spell_modifier::CastTime{-1.0f}, 10, 2.0f, 0.0f, 300.0f, 400.0f},
      {spell_modifier::Range{-300.0f}, 10, 2.0f, 0.5f, 0.0f, 400.0f},
      {spell_modifier::Speed{-500.0f}, 10, 2.0f, 0.5f, 300.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const CalculatedSpell s = base(Upgrades{{2, {c.modifier}}}).calculate_for_level(2);
    EXPECT_EQ(s.cost, c.cost) << c.modifier.variant_name();
    EXPECT_EQ(s.cooldown, c.cooldown) << c.modifier.variant_name();
    EXPECT_EQ(s.cast_time, c.cast_time) << c.modifier.variant_name();
    EXPECT_EQ(s.range, c.range) << c.modifier.variant_name();
    EXPECT_EQ(base(Upgrades{{2, {c.modifier}}}).range_at_level(2), c.range) << c.modifier.variant_name();
    EXPECT_EQ(s.speed, c.speed) << c.modifier.variant_name();
  }
  // A later level sees the floored value of an earlier one.
  const Upgrades down_then_up{{2, {spell_modifier::Cooldown{-5.0f}}}, {3, {spell_modifier::Cooldown{1.0f}}}};
  // The first step takes 2 - 5 = -3 up to 0.1, and the second adds 1 to reach 1.1. Flooring only
  // at the end would give -3 + 1 = -2 and thus 0.1.
  EXPECT_EQ(base(down_then_up).calculate_for_level(3).cooldown, 1.1f);
}

}  // namespace
}  // namespace mechanics_core::spell
