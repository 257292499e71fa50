/*
 * Checks that the text of a buff file becomes a BuffDefinition, or a load error that tells its
 * writer what is wrong. The accepted texts are compared field by field through equality. The
 * rejected ones are made from the valid sample by swapping one piece, so each case has a single
 * fault, and the whole error message is compared.
 */
#include "core/buff/definition.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace {

using namespace mechanics_core::buff;
using mechanics_core::common::PoolKind;
using mechanics_core::common::Stat;
namespace stat = mechanics_core::common::stat;

// The text begins on the line of the opening quote, which makes the effects the seventh line; the
// positions in the expected errors count on that and on the indentation. The effects are written
// both with and without the struct name, and the duration as an integer, to show that these forms
// are read.
constexpr std::string_view kMight = R"(BuffDefinition(
    id: 1,
    name: "Might",
    sprite: "might",
    description: "Heavier blows.",
    duration: 20,
    effects: [(kind: Buff(PhysicalAttack(25))), (kind: Debuff(Evasion(10))), BuffEffect(kind: Regeneration(Mana))],
))";

// Replaces the first occurrence only. If `from` is not in the sample, the test fails and the text
// comes back unchanged, so a case cannot quietly test the wrong text.
std::string might_with(std::string_view from, std::string_view to) {
  std::string text{kMight};
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Returns an empty string for a loaded definition, so comparing with "" is the check for success.
std::string error_of(const engine::asset::LoadResult<BuffDefinition>& result) {
  const auto* error = std::get_if<engine::asset::LoadError>(&result);
  return error ? error->reason : std::string{};
}

TEST(BuffDefinitionFile, ReadsEveryField) {
  const auto result = read_buff_definition(kMight);
  // This has to stop the test on failure, since std::get below throws when the result holds an
  // error.
  ASSERT_EQ(error_of(result), "");
  BuffDefinition expected{1, "Might", "might", "Heavier blows.", 20.0f,
                          {BuffEffect{BuffEffectKind{buff_effect_kind::Buff{Stat{stat::PhysicalAttack{25}}}}},
                           BuffEffect{BuffEffectKind{buff_effect_kind::Debuff{Stat{stat::Evasion{10}}}}},
                           BuffEffect{BuffEffectKind{buff_effect_kind::Regeneration{PoolKind::Mana}}}}};
  EXPECT_EQ(std::get<BuffDefinition>(result), expected);
}

// Zero is the lowest duration accepted; only negative and non-finite ones are refused. The outer
// struct name may be left out as well.
TEST(BuffDefinitionFile, MayHaveNoEffectsAndNoDuration) {
  const auto result = read_buff_definition(
      "(id: 0, name: \"Nothing\", sprite: \"nothing\", description: \"\", duration: 0.0, effects: [])");
  ASSERT_EQ(error_of(result), "");
  EXPECT_TRUE(std::get<BuffDefinition>(result).effects.empty());
}

struct Rejected {
  const char* what;
  std::string text;
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup and prints the short label for a failing case
// in place of the raw parameter.
void PrintTo(const Rejected& c, std::ostream* out) { *out << c.what; }

class BuffDefinitionRejected : public testing::TestWithParam<Rejected> {};

TEST_P(BuffDefinitionRejected, SaysWhy) {
  EXPECT_EQ(error_of(read_buff_definition(GetParam().text)), GetParam().error);
}

// The bad durations are well-formed numbers, so their errors name the field and the value. The
// others fail while the text is read and start with line and column, as in 7:27, where
// `PhysicalAttack` begins.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuffDefinitionRejected,
    testing::Values(
        Rejected{"negative duration", might_with("duration: 20", "duration: -20"),
                 "BuffDefinition.duration is -20: a timer length must be a finite number of seconds, not negative"},
        Rejected{"infinite duration", might_with("duration: 20", "duration: inf"),
                 "BuffDefinition.duration is inf: a timer length must be a finite number of seconds, not negative"},
        Rejected{"NaN duration", might_with("duration: 20", "duration: NaN"),
                 "BuffDefinition.duration is nan: a timer length must be a finite number of seconds, not negative"},
        Rejected{"a stat buff without its amount", might_with("Buff(PhysicalAttack(25))", "Buff(PhysicalAttack)"),
                 "7:27: variant `PhysicalAttack` of Stat needs 1 value in parentheses, found none"},
        Rejected{"a pool the game does not have", might_with("Regeneration(Mana)", "Regeneration(Rage)"),
                 "7:108: unknown variant `Rage` of PoolKind, expected one of `Health`, `Mana`, `Stamina`"},
        Rejected{"an effect kind of spells", might_with("Debuff(Evasion(10))", "Control"),
                 "7:56: unknown variant `Control` of BuffEffectKind, expected one of `Buff`, `Debuff`, "
                 "`Regeneration`"}));

}  // namespace
