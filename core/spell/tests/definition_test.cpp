/*
 * Checks that a spell written as RON text is read into the right SpellDefinition, or refused with
 * the exact message that explains the mistake. One complete Frostbolt text is the base: the cases
 * swap pieces of it, pass the result to read_spell_definition and look at either the definition or
 * the error. Both outcomes go through error_of first, because the definition may only be taken out
 * of the result once the error is ruled out. The accepted and the refused variants are two tables
 * of parameters, so a new case is one more entry.
 */
#include "core/spell/definition.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace {

using namespace mechanics_core::spell;
using mechanics_core::common::PoolKind;
using mechanics_core::common::Stat;
namespace stat = mechanics_core::common::stat;

// The refused cases expect line and column numbers within this text, so adding a line or changing
// an indent shifts them: the first effect, for instance, is at 18:9. It also mixes the spellings a
// file may use, such as structs with and without their name and a whole number for the float
// range.
constexpr std::string_view kFrostbolt = R"(SpellDefinition(
    id: 1,
    name: "Frostbolt",
    sprite: "frostbolt",
    description: "A shard of ice.",
    kind: Projectile,
    cost: 30,
    level: 1,
    learn: 1,
    upgrade: 1,
    cooldown: 1.5,
    speed: 550.0,
    range: 450,
    duration: 0.25,
    cast_time: 0.3,
    radius: 10.0,
    effects: [
        (kind: Damage(35), type: Instant),
        SpellEffect(kind: Debuff(Speed(50)), type: Timed((duration: 2.0, interval: 0.0))),
    ],
    upgrades: Some({
        2: [Range(75.0), Cost(-5)],
        3: [AddEffect((kind: Regeneration(Health), type: Timed(TimedSpec(duration: 3.0, interval: 1.0))))],
    }),
))";

// Only the first match is replaced, so the searched text must be unique or come first: "interval:
// 1.0" reaches the upgrade's effect because the slow above it has 0.0. Text that is not found
// records a failure, so a misspelt case does not pass by testing the unchanged spell.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string frostbolt_with(std::string_view from, std::string_view to) {
  return replaced(std::string{kFrostbolt}, from, to);
}

// Gives the reason of a failed load, or an empty string when a definition was read, so one
// comparison covers both outcomes and a failing test prints the reason.
std::string error_of(const engine::asset::LoadResult<SpellDefinition>& result) {
  const auto* error = std::get_if<engine::asset::LoadError>(&result);
  return error ? error->reason : std::string{};
}

// Builds an effect as the reader should deliver it, with the run-time fields left at their
// defaults, so that whole lists can be compared at once.
SpellEffect effect(EffectKind kind, EffectType type) {
  SpellEffect e;
  e.kind = kind;
  e.ty = type;
  return e;
}

TEST(SpellDefinitionFile, ReadsEveryField) {
  const auto result = read_spell_definition(kFrostbolt);
  // This must stop the test on an error, because std::get throws when the result holds a
  // LoadError.
  ASSERT_EQ(error_of(result), "");
  const SpellDefinition& spell = std::get<SpellDefinition>(result);
  EXPECT_EQ(spell.id, 1u);
  EXPECT_EQ(spell.name, "Frostbolt");
  EXPECT_EQ(spell.sprite, "frostbolt");
  EXPECT_EQ(spell.kind, SpellKind::Projectile);
  EXPECT_EQ(spell.cost, 30u);
  EXPECT_EQ(spell.cooldown, 1.5f);
  EXPECT_EQ(spell.range, 450.0f);
  EXPECT_EQ(spell.cast_time, 0.3f);
  // The order counts: effects keep their order in the file, and the timed slow has an interval of
  // 0, which means no ticks.
  const std::vector<SpellEffect> effects{
      effect(EffectKind{effect_kind::Damage{35}}, EffectType{effect_type::Instant{}}),
      effect(EffectKind{effect_kind::Debuff{Stat{stat::Speed{50}}}}, EffectType{effect_type::Timed{{2.0f, 0.0f}}})};
  EXPECT_EQ(spell.effects, effects);
  ASSERT_TRUE(spell.upgrades.has_value());
  const SpellEffect mend = effect(EffectKind{effect_kind::Regeneration{PoolKind::Health}},
                                  EffectType{effect_type::Timed{{3.0f, 1.0f}}});
  const std::map<uint32_t, std::vector<SpellModifier>> upgrades{
      {2, {SpellModifier{spell_modifier::Range{75.0f}}, SpellModifier{spell_modifier::Cost{-5}}}},
      {3, {SpellModifier{spell_modifier::AddEffect{mend}}}}};
  EXPECT_EQ(*spell.upgrades, upgrades);
}

// Timers, tick value and the applied flag belong to a running effect. A file that sets them anyway
// still loads, but its values are dropped; otherwise an effect could start out marked as already
// in force.
TEST(SpellDefinitionFile, RunTimeFieldsOfEffectsStartEmpty) {
  const auto result = read_spell_definition(
      frostbolt_with("(kind: Damage(35), type: Instant)", "(kind: Damage(35), type: Instant, value: Some(3), applied: true)"));
  ASSERT_EQ(error_of(result), "");
  const SpellEffect& first = std::get<SpellDefinition>(result).effects[0];
  EXPECT_FALSE(first.timer || first.interval || first.value || first.applied);
}

struct Accepted {
  const char* what;
  std::string text;
  // A plain function pointer, so the checks in the table must be lambdas without captures.
  void (*check)(const SpellDefinition&);
};

// GoogleTest finds this overload by the argument's type and prints the short label for a case
// instead of the bytes of the struct.
void PrintTo(const Accepted& c, std::ostream* out) { *out << c.what; }

class SpellDefinitionAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(SpellDefinitionAccepted, Reads) {
  const auto result = read_spell_definition(GetParam().text);
  ASSERT_EQ(error_of(result), "");
  GetParam().check(std::get<SpellDefinition>(result));
}

// Renaming a field to one the reader does not know, such as ignored, takes it out of play without
// cutting the text, since unknown fields are skipped. That is how the cases drop the original
// upgrades or put another version in their place.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellDefinitionAccepted,
    testing::Values(
        Accepted{"no upgrades", frostbolt_with("    upgrades: Some({", "    ignored: Some({"),
                 [](const SpellDefinition& s) { EXPECT_FALSE(s.upgrades.has_value()); }},
        Accepted{"upgrades None", frostbolt_with("upgrades: Some({", "upgrades: None, ignored: Some({"),
                 [](const SpellDefinition& s) { EXPECT_FALSE(s.upgrades.has_value()); }},
        Accepted{"a bare map under implicit_some",
                 "#![enable(implicit_some)]\n" + frostbolt_with("upgrades: Some({", "upgrades: {2: [Speed(-25)]}, ignored: Some({"),
                 [](const SpellDefinition& s) {
                   // With implicit_some the map may stand without Some(...) around it. The reader
                   // must still fill the optional, and a negative speed change is allowed.
                   const std::map<uint32_t, std::vector<SpellModifier>> expected{
                       {2, {SpellModifier{spell_modifier::Speed{-25.0f}}}}};
                   EXPECT_EQ(*s.upgrades, expected);
                 }},
        Accepted{"upgrades at levels 0 and 1 are kept",
                 frostbolt_with("2: [Range(75.0), Cost(-5)],", "0: [Cost(1)], 1: [Radius(-2.0)],"),
                 [](const SpellDefinition& s) { EXPECT_EQ(s.upgrades->count(0) + s.upgrades->count(1), 2u); }},
        Accepted{"negative changes of cooldowns and cast times",
                 frostbolt_with("Range(75.0), Cost(-5)", "Cooldown(-5.0), CastTime(-1.0)"),
                 [](const SpellDefinition& s) { EXPECT_EQ(s.upgrades->at(2).size(), 2u); }},
        Accepted{"a negative tick interval: one tick and no tick timer",
                 frostbolt_with("interval: 1.0", "interval: -1.0"),
                 [](const SpellDefinition& s) {
                   // The interval is kept as -1 and not corrected here. The null check leaves the
                   // lambda early, so the next line does not dereference a missing modifier.
                   const auto* added = s.upgrades->at(3).at(0).get_if<spell_modifier::AddEffect>();
                   ASSERT_NE(added, nullptr);
                   EXPECT_EQ(added->value.ty, (EffectType{effect_type::Timed{{3.0f, -1.0f}}}));
                 }},
        Accepted{"a timed effect with unwrap_variant_newtypes",
                 "#![enable(unwrap_variant_newtypes)]\n" +
                     replaced(frostbolt_with("Timed((duration: 2.0, interval: 0.0))",
                                             "Timed(duration: 2.0, interval: 0.0)"),
                              "    upgrades:", "    not_read_here:"),
                 [](const SpellDefinition& s) {
                   // The extension lets Timed take the fields of its timing directly, without the
                   // inner parentheses. The upgrades are renamed in this text because they still
                   // use the nested form.
                   EXPECT_EQ(s.effects[1].ty, (EffectType{effect_type::Timed{{2.0f, 0.0f}}}));
                 }},
        Accepted{"every kind and effect kind",
                 replaced(frostbolt_with("kind: Projectile", "kind: Summon"), "(kind: Damage(35), type: Instant)",
                          "(kind: Control, type: Instant), (kind: Buff(CastTime(5)), type: Instant)"),
                 [](const SpellDefinition& s) {
                   // One effect was replaced by two, so Control is now at index 0 and the buff at
                   // index 1, ahead of the slow.
                   EXPECT_EQ(s.kind, SpellKind::Summon);
                   EXPECT_EQ(s.effects[0].kind, EffectKind{effect_kind::Control{}});
                   EXPECT_EQ(s.effects[1].kind, EffectKind{effect_kind::Buff{Stat{stat::CastTime{5}}}});
                 }}));

struct Rejected {
  const char* what;
  std::string text;
  const char* error;
};

void PrintTo(const Rejected& c, std::ostream* out) { *out << c.what; }

class SpellDefinitionRejected : public testing::TestWithParam<Rejected> {};

// The whole message is compared, position included. A text that loads gives an empty reason and so
// fails here as well.
TEST_P(SpellDefinitionRejected, SaysWhy) {
  EXPECT_EQ(error_of(read_spell_definition(GetParam().text)), GetParam().error);
}

// There are two kinds of message. Errors in the text start with line and column: in "2:
// [Range(75.0), Cost(-5.5)]" the name Cost is at 22:26 and its number at 22:31. Values that parse
// but cannot be used give their path instead, so upgrades{3}[0] is the first modifier of level 3.
// A negative duration is refused, while a negative interval is accepted and only infinity and NaN
// are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellDefinitionRejected,
    testing::Values(
        Rejected{"effects missing", frostbolt_with("    effects: [", "    unused: ["),
                 "1:1: missing field `effects` in SpellDefinition"},
        Rejected{"an effect without its type", frostbolt_with("(kind: Damage(35), type: Instant)", "(kind: Damage(35))"),
                 "18:9: missing field `type` in SpellEffect"},
        Rejected{"the type written under its C++ name",
                 frostbolt_with("(kind: Damage(35), type: Instant)", "(kind: Damage(35), ty: Instant)"),
                 "18:9: missing field `type` in SpellEffect"},
        Rejected{"a timed effect without its timing", frostbolt_with("Timed((duration: 2.0, interval: 0.0))", "Timed"),
                 "19:52: variant `Timed` of EffectType needs 1 value in parentheses, found none"},
        Rejected{"a timing without its interval", frostbolt_with("(duration: 2.0, interval: 0.0)", "(duration: 2.0)"),
                 "19:58: missing field `interval` in TimedSpec"},
        Rejected{"a float cost change", frostbolt_with("Cost(-5)", "Cost(-5.5)"),
                 "22:31: expected i32, found a float"},
        Rejected{"an unknown modifier", frostbolt_with("Cost(-5)", "Mana(-5)"),
                 "22:26: unknown variant `Mana` of SpellModifier, expected one of `AddEffect`, `Cost`, `Cooldown`, "
                 "`Range`, `Radius`, `Speed`, `CastTime`"},
        Rejected{"an unknown spell kind", frostbolt_with("kind: Projectile", "kind: Beam"),
                 "6:11: unknown variant `Beam` of SpellKind, expected one of `Projectile`, `Area`, `SelfCast`, "
                 "`Channel`, `Summon`"},
        Rejected{"negative cooldown", frostbolt_with("cooldown: 1.5", "cooldown: -1.5"),
                 "SpellDefinition.cooldown is -1.5: a timer length must be a finite number of seconds, not negative"},
        Rejected{"infinite cast time", frostbolt_with("cast_time: 0.3", "cast_time: inf"),
                 "SpellDefinition.cast_time is inf: a timer length must be a finite number of seconds, not negative"},
        Rejected{"NaN lifetime", frostbolt_with("duration: 0.25", "duration: NaN"),
                 "SpellDefinition.duration is nan: a timer length must be a finite number of seconds, not negative"},
        Rejected{"negative effect duration", frostbolt_with("duration: 2.0", "duration: -2.0"),
                 "SpellDefinition.effects[1].type.Timed.duration is -2: a timer length must be a finite number of "
                 "seconds, not negative"},
        Rejected{"an infinite tick interval", frostbolt_with("interval: 1.0", "interval: -inf"),
                 "SpellDefinition.upgrades{3}[0].AddEffect.type.Timed.interval is -inf: a tick interval must be a "
                 "finite number of seconds"},
        Rejected{"a NaN tick interval", frostbolt_with("interval: 1.0", "interval: NaN"),
                 "SpellDefinition.upgrades{3}[0].AddEffect.type.Timed.interval is nan: a tick interval must be a "
                 "finite number of seconds"},
        Rejected{"an infinite cast time change", frostbolt_with("Range(75.0)", "CastTime(inf)"),
                 "SpellDefinition.upgrades{2}[0].CastTime is inf: a change of a timer length must be a finite "
                 "number of seconds"}));

}  // namespace
