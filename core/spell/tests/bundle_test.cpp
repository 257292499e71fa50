// A new spell entity: the cast's numbers, its caster, a charging start, and its effects prepared
// for their hits (timers, tick counts, damage per tick).

#include "core/spell/bundle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace mechanics_core::spell {
namespace {

// Leaves the timer, interval, value and applied flag at their defaults, so whatever the tests find
// there was set by the preparation.
SpellEffect effect_of(EffectKind kind, EffectType type) {
  SpellEffect e;
  e.kind = kind;
  e.ty = type;
  return e;
}

TEST(SpellEffectsForHits, TimedEffectsGetTimersTicksAndDamagePerTick) {
  struct Case {
    const char* what;
    EffectKind kind;
    float duration, interval;
    std::optional<uint32_t> value;
    bool tick_timer;
  };
  // For damage the value is the amount per tick, rounded down: 100 over 3 ticks gives 33, over 5
  // ticks 20. Without an interval, or with a duration too short for one tick, the full 100 stays
  // in one piece. For the other kinds the value is the number of ticks: 3 for 3 s at 1 s, 1
  // without an interval, and 0 when the duration is shorter than the interval.
  const Case cases[] = {
      {"damage 100 over 3 s every 1 s", effect_kind::Damage{100}, 3.0f, 1.0f, 33, true},
      {"damage 100 over 5 s every 1 s", effect_kind::Damage{100}, 5.0f, 1.0f, 20, true},
      {"damage without an interval", effect_kind::Damage{100}, 3.0f, 0.0f, 100, false},
      {"damage shorter than its interval", effect_kind::Damage{100}, 0.5f, 1.0f, 100, true},
      {"a debuff shorter than its interval", effect_kind::Debuff{common::stat::Speed{5}}, 0.5f, 1.0f, 0, true},
      {"a debuff without an interval", effect_kind::Debuff{common::stat::Speed{5}}, 2.0f, 0.0f, 1, false},
      {"regeneration over 3 s every 1 s", effect_kind::Regeneration{common::PoolKind::Health}, 3.0f, 1.0f, 3, true},
  };
  for (const Case& c : cases) {
    const SpellEffect prepared = prepare_effect(effect_of(c.kind, effect_type::Timed{{c.duration, c.interval}}));
    EXPECT_EQ(prepared.kind, c.kind) << c.what;
    EXPECT_EQ(prepared.value, c.value) << c.what;
    EXPECT_FALSE(prepared.applied) << c.what;
    // Must be an ASSERT, as the next lines dereference the timer; a failure ends the test and the
    // remaining cases do not run.
    ASSERT_TRUE(prepared.timer) << c.what;
    EXPECT_EQ(prepared.timer->duration(), *engine::Duration::try_from_secs_f32(c.duration)) << c.what;
    EXPECT_EQ(prepared.timer->mode(), engine::TimerMode::Once) << c.what;
    // The tick timer exists exactly when the interval is above zero, even if the duration is too
    // short for it to fire once.
    ASSERT_EQ(prepared.interval.has_value(), c.tick_timer) << c.what;
    if (c.tick_timer) {
      EXPECT_EQ(prepared.interval->mode(), engine::TimerMode::Repeating) << c.what;
    }
  }
  // An instant effect passes through with no timers, no value and the applied flag unset.
  const SpellEffect instant = prepare_effect(effect_of(effect_kind::Damage{60}, effect_type::Instant{}));
  EXPECT_FALSE(instant.timer || instant.interval || instant.value || instant.applied);
}

TEST(SpellBundleFromCalculated, ChargesAtTheCasterWithTheCastsNumbers) {
  SpellDefinition definition;
  definition.id = 2;
  definition.name = "Starfall";
  // The numbers after the effects are cost, cooldown, cast time, range, radius, speed and
  // duration. They all differ, so two swapped fields would show up in the checks below.
  const CalculatedSpell spell{{effect_of(effect_kind::Damage{90}, effect_type::Timed{{3.0f, 1.0f}})},
                              55, 4.0f, 1.25f, 420.0f, 18.0f, 300.0f, 0.75f};
  const engine::Entity caster{7, 1};
  const engine::Transform at = engine::Transform::from_xyz(10.0f, -4.0f, 2.0f);
  SpellBundle bundle = SpellBundle::from_calculated(9, caster, 1234, SpellCasterType::Monster, at, 12.5f, 1.5f,
                                                    definition, spell);
  EXPECT_EQ(bundle.get<Spell>().value, 9u);
  EXPECT_EQ(bundle.get<SpellName>().value, "Starfall");
  EXPECT_EQ(bundle.get<SpellDefId>().value, 2u);
  EXPECT_EQ(bundle.get<engine::Transform>(), at);
  EXPECT_EQ(bundle.get<common::Angle>().value, 1.5f);
  ASSERT_EQ(bundle.get<SpellEffects>().value.size(), 1u);
  // The bundle prepares the effects itself: 90 damage over 3 s at 1 s makes 3 ticks of 30.
  EXPECT_EQ(bundle.get<SpellEffects>().value[0].value, std::optional<uint32_t>{30});
  EXPECT_EQ(bundle.get<SpellRange>(), (SpellRange{0.0f, 420.0f}));
  EXPECT_EQ(bundle.get<SpellSpeed>().value, 300.0f);
  EXPECT_EQ(bundle.get<SpellRadius>().value, 18.0f);
  // 0.75 s and 1.25 s are exact as floats, so the durations can be compared with whole
  // milliseconds.
  EXPECT_EQ(bundle.get<SpellDuration>().value.duration(), engine::Duration::from_millis(750));
  EXPECT_EQ(bundle.get<SpellCastTimer>().timer.duration(), engine::Duration::from_millis(1250));
  // The cast timer starts from zero, while the start time passed in, 12.5, is kept beside it.
  EXPECT_EQ(bundle.get<SpellCastTimer>().timer.elapsed(), engine::Duration{});
  EXPECT_EQ(bundle.get<SpellCastTimer>().started, 12.5f);
  EXPECT_EQ(bundle.get<SpellState>(), SpellState::Charging);
  EXPECT_EQ(bundle.get<SpellCaster>(), (SpellCaster{1234, caster, SpellCasterType::Monster}));
}

}  // namespace
}  // namespace mechanics_core::spell
