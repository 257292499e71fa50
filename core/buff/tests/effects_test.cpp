// A buff's stat arithmetic: percentages on the attack, defence and speed stats (the other way round
// for CastTime), flat amounts on the capped percentages, reverts on the value as it stands.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/buff/components.hpp"
#include "core/buff/definition.hpp"
#include "engine/fmt/debug.hpp"

namespace mechanics_core::buff {
namespace {

namespace stat = common::stat;
using common::Stat;

BuffEffectKind buff_of(Stat stat) { return buff_effect_kind::Buff{stat}; }

TEST(BuffEffects, ApplyAndRevertFollowTheStatsRules) {
  enum Kind { Up, Down };
  struct Case {
    Kind kind;
    Stat stat;
    uint32_t before, applied, reverted;
  };
  const Case cases[] = {
      {Up, stat::Speed{10}, 7, 7, 6},                  // 0.7 truncates to 0; 7 / 1.1 = 6.36
      {Down, stat::PhysicalAttack{50}, 100, 50, 100},
      {Up, stat::PhysicalAttack{20}, 50, 60, 49},      // 60 / 1.2 in f32 lies just below 50
      {Down, stat::MagicalDefense{100}, 80, 0, 0},     // 0 / 0 converts to 0
      {Down, stat::AttackSpeed{150}, 80, 0, 0},        // and so does a negative divisor
      {Up, stat::CastTime{30}, 80, 56, 80},            // a buff shortens the cast: 56 / 0.7
      {Down, stat::CastTime{25}, 80, 100, 80},
      {Up, stat::CritChance{10}, 70, 80, 70},          // flat, and no cap here
      {Down, stat::Evasion{10}, 5, 0, 10},             // the revert adds the full amount back
      {Up, stat::CooldownReduction{5}, 20, 25, 20},
      {Up, stat::MagicalAttack{1}, UINT32_MAX, UINT32_MAX, 4252442880u},  // 2^32 / 1.01 in f32
  };
  for (const Case& c : cases) {
    const BuffEffectKind effect = c.kind == Up ? BuffEffectKind{buff_effect_kind::Buff{c.stat}}
                                               : BuffEffectKind{buff_effect_kind::Debuff{c.stat}};
    common::Stats stats;
    common::field_of(stats, c.stat) = c.before;
    effect.apply_to_stats(stats, false);
    EXPECT_EQ(common::field_of(stats, c.stat), c.applied) << engine::debug_string(effect);
    effect.apply_to_stats(stats, true);
    EXPECT_EQ(common::field_of(stats, c.stat), c.reverted) << engine::debug_string(effect);
  }
}

TEST(BuffEffects, OnlyTheNamedStatChangesAndRegenerationChangesNone) {
  common::Stats stats{10, 20, 30, 40, 50, 6, 7, 8, 90, 100};
  const common::Stats before = stats;
  const BuffEffectKind regeneration = buff_effect_kind::Regeneration{common::PoolKind::Health};
  regeneration.apply_to_stats(stats, false);
  regeneration.apply_to_stats(stats, true);
  EXPECT_EQ(stats, before);

  buff_of(stat::Speed{50}).apply_to_stats(stats, false);
  common::Stats expected = before;
  expected.speed = 150;
  EXPECT_EQ(stats, expected);
}

TEST(BuffEffects, AnActiveBuffStartsUnappliedWithTheFullDuration) {
  BuffDefinition definition{3, "Renewal", "renewal", "", 12.5f,
                            {{buff_effect_kind::Regeneration{common::PoolKind::Health}}, {buff_of(stat::Speed{5})}}};
  const ActiveBuff buff = ActiveBuff::create(definition);
  EXPECT_EQ(buff.def_id, 3u);
  EXPECT_EQ(buff.effects, definition.effects);
  EXPECT_FALSE(buff.applied);
  EXPECT_EQ(buff.duration_timer.duration(), engine::Duration::from_millis(12'500));
  EXPECT_EQ(buff.duration_timer.mode(), engine::TimerMode::Once);
  EXPECT_EQ(buff.duration_timer.elapsed(), engine::Duration{});
  EXPECT_FALSE(buff.duration_timer.finished());
}

}  // namespace
}  // namespace mechanics_core::buff
