/*
 * Checks that find_bad_timer_value accepts a sound spell definition and otherwise returns a
 * message with the path of the bad field. Each rejected case takes a fresh clean_spell(), spoils
 * one value and compares the whole message, so the indexes in the paths follow from how that
 * builder lays out its effects and upgrades. Three rules are told apart: a length must be finite
 * and not negative, a tick interval must be finite but may be negative, and an upgrade's change of
 * a length must be finite but may be negative.
 */
#include "core/spell/definition.hpp"
#include "core/util/timer_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace mechanics_core::spell;
using mechanics_core::util::find_bad_timer_value;

// Besides ordinary timers it carries values that only look wrong: a negative speed, a huge
// negative range change and a negative cooldown change. They must pass, which shows that the check
// looks at timer fields and lets a change shorten a timer.
SpellDefinition clean_spell() {
  SpellDefinition spell;
  spell.name = "Fireball";
  spell.cooldown = 2.5f;
  spell.duration = 0.25f;
  spell.cast_time = 0.5f;
  spell.speed = -1.0f;  // not a timer: never checked here
  spell.effects.push_back({EffectKind{effect_kind::Damage{60}}, EffectType{effect_type::Instant{}}});
  // This must stay at index 1 and stay Timed, because second_timing() and the expected paths
  // depend on it.
  spell.effects.push_back(
      {EffectKind{effect_kind::Damage{30}}, EffectType{effect_type::Timed{TimedSpec{3.0f, 1.0f}}}});
  // The upgrades are optional, so the map has to be created before the next line dereferences it.
  spell.upgrades.emplace();
  (*spell.upgrades)[2] = {SpellModifier{spell_modifier::Cooldown{-0.25f}}, SpellModifier{spell_modifier::Range{-1e30f}}};
  return spell;
}

TEST(SpellTimerValues, CleanSpellPasses) {
  EXPECT_EQ(find_bad_timer_value(clean_spell()), std::nullopt);
  SpellDefinition zero = clean_spell();
  // Negative zero compares equal to zero, so a check of the sign bit instead of the value would
  // wrongly refuse it.
  zero.cooldown = -0.0f;  // negative zero is zero seconds
  zero.cast_time = 0.0f;
  EXPECT_EQ(find_bad_timer_value(zero), std::nullopt);
}

// The spoiling step is a plain function pointer, so the lambdas below cannot capture; they can
// still use kNaN and kInf, which are constants at namespace scope.
struct BadValue {
  const char* what;
  void (*spoil)(SpellDefinition&);
  const char* message;
};

class SpellTimerValuesRejected : public testing::TestWithParam<BadValue> {};

TEST_P(SpellTimerValuesRejected, NameTheField) {
  SpellDefinition spell = clean_spell();
  GetParam().spoil(spell);
  // The full text is compared, so the field path, the printed number and the wording are all part
  // of what is tested.
  EXPECT_EQ(find_bad_timer_value(spell), std::optional<std::string>{GetParam().message}) << GetParam().what;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Returns a reference into the given spell, so writing through it spoils that spell. The Timed
// lookup is dereferenced unchecked, so the second effect must exist and be Timed.
TimedSpec& second_timing(SpellDefinition& s) { return s.effects[1].ty.get_if<effect_type::Timed>()->value; }

// An upgrade path reads as {level}[position in that level's list]. Level 2 already holds two
// modifiers, so an appended one is reported as {2}[2], while a new level 3 starts at {3}[0]. The
// value 1e20 is finite, yet it is refused with the same wording because it is longer than a timer
// can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellTimerValuesRejected,
    testing::Values(
        BadValue{"negative cooldown", [](SpellDefinition& s) { s.cooldown = -1.0f; },
                 "SpellDefinition.cooldown is -1: a timer length must be a finite number of seconds, not negative"},
        BadValue{"NaN cast time", [](SpellDefinition& s) { s.cast_time = kNaN; },
                 "SpellDefinition.cast_time is nan: a timer length must be a finite number of seconds, not negative"},
        BadValue{"infinite duration", [](SpellDefinition& s) { s.duration = kInf; },
                 "SpellDefinition.duration is inf: a timer length must be a finite number of seconds, not negative"},
        BadValue{"duration beyond any timer", [](SpellDefinition& s) { s.duration = 1e20f; },
                 "SpellDefinition.duration is 1e+20: a timer length must be a finite number of seconds, not "
                 "negative"},
        BadValue{"negative effect duration", [](SpellDefinition& s) { second_timing(s).duration = -3.0f; },
                 "SpellDefinition.effects[1].type.Timed.duration is -3: a timer length must be a finite number of "
                 "seconds, not negative"},
        BadValue{"NaN tick interval", [](SpellDefinition& s) { second_timing(s).interval = kNaN; },
                 "SpellDefinition.effects[1].type.Timed.interval is nan: a tick interval must be a finite number of "
                 "seconds"},
        BadValue{"infinite cooldown change",
                 [](SpellDefinition& s) { (*s.upgrades)[3] = {SpellModifier{spell_modifier::Cooldown{kInf}}}; },
                 "SpellDefinition.upgrades{3}[0].Cooldown is inf: a change of a timer length must be a finite "
                 "number of seconds"},
        BadValue{"NaN cast time change",
                 [](SpellDefinition& s) { (*s.upgrades)[2].push_back(SpellModifier{spell_modifier::CastTime{kNaN}}); },
                 "SpellDefinition.upgrades{2}[2].CastTime is nan: a change of a timer length must be a finite "
                 "number of seconds"},
        BadValue{"added effect with an infinite interval",
                 [](SpellDefinition& s) {
                   // The duration of 1 is valid, so the interval is the only thing left to report.
                   // Minus infinity is refused even though finite negative intervals pass.
                   SpellEffect added{EffectKind{effect_kind::Control{}},
                                     EffectType{effect_type::Timed{TimedSpec{1.0f, -kInf}}}};
                   (*s.upgrades)[4] = {SpellModifier{spell_modifier::AddEffect{added}}};
                 },
                 "SpellDefinition.upgrades{4}[0].AddEffect.type.Timed.interval is -inf: a tick interval must be a "
                 "finite number of seconds"},
        BadValue{"interval beyond any timer", [](SpellDefinition& s) { second_timing(s).interval = 1e20f; },
                 "SpellDefinition.effects[1].type.Timed.interval is 1e+20: a tick interval must be a finite number "
                 "of seconds"}));

// An interval of zero or below means one tick and no tick timer.
TEST(SpellTimerValues, IntervalsOfZeroOrBelowAreOneTick) {
  // -1e20 passes while +1e20 is refused above: the size limit matters only for an interval that
  // would become a timer.
  for (const float interval : {0.0f, -0.5f, -1e20f}) {
    SpellDefinition spell = clean_spell();
    second_timing(spell).interval = interval;
    EXPECT_EQ(find_bad_timer_value(spell), std::nullopt) << interval;
  }
}

}  // namespace
