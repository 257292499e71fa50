/*
 * Feeds definition texts to read_monster_definition and checks either the resulting fields or the
 * exact error. One valid text serves as the base, and the other tests change a single spot in it
 * through wolf_with. Results pass through error_of, so a failed load shows its reason in the test
 * output.
 */
#include "core/monster/definition.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace {

using namespace mechanics_core::monster;
using mechanics_core::common::Pool;
using mechanics_core::common::Stats;

constexpr std::string_view kWolf = R"(MonsterDefinition(
    id: 1,
    name: "Dire Wolf",
    xp: 120,
    level: 3,
    health: Pool(current: 450, regen: 5, max: 450),
    stamina: (current: 200, regen: 10, max: 200),
    mana: Pool(current: 0, regen: 0, max: 0),
    stats: Stats(physical_attack: 85, physical_defense: 40, magical_attack: 0, magical_defense: 30, cast_time: 100,
                 cooldown_reduction: 0, crit_chance: 10, evasion: 15, attack_speed: 12, speed: 130),
    aggro_range: 300,
    size: (18.0, 14.0),
    spell_ids: [],
    item_ids: [0, 0, 4],
))";

// Replaces the first occurrence only, so `from` must be specific enough to hit the intended field.
// If it is not found, the test is marked as failed and the text comes back unchanged.
std::string wolf_with(std::string_view from, std::string_view to) {
  std::string text{kWolf};
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string error_of(const engine::asset::LoadResult<MonsterDefinition>& result) {
  const auto* error = std::get_if<engine::asset::LoadError>(&result);
  return error ? error->reason : std::string{};
}

TEST(MonsterDefinitionFile, ReadsEveryFieldInThePoolOrderOfTheFile) {
  const auto result = read_monster_definition(kWolf);
  ASSERT_EQ(error_of(result), "");
  const MonsterDefinition& wolf = std::get<MonsterDefinition>(result);
  EXPECT_EQ(wolf.id, 1u);
  EXPECT_EQ(wolf.name, "Dire Wolf");
  EXPECT_EQ(wolf.xp, 120u);
  EXPECT_EQ(wolf.level, 3u);
  // Pool values stand in the order current, regen, max, accumulator; the last has no counterpart
  // in the text and starts at 0.
  EXPECT_EQ(wolf.health, (Pool{450, 5, 450, 0}));
  EXPECT_EQ(wolf.stamina, (Pool{200, 10, 200, 0}));
  EXPECT_EQ(wolf.mana, (Pool{0, 0, 0, 0}));
  EXPECT_EQ(wolf.stats, (Stats{85, 40, 0, 30, 100, 0, 10, 15, 12, 130}));
  EXPECT_EQ(wolf.aggro_range, 300.0f);
  EXPECT_EQ(wolf.size, (std::pair{18.0f, 14.0f}));
  EXPECT_TRUE(wolf.spell_ids.empty());
  // Repeated ids are kept in file order; loading does not merge them.
  EXPECT_EQ(wolf.item_ids, (std::vector<uint32_t>{0, 0, 4}));
}

TEST(MonsterDefinitionFile, PoolsStartWithoutRegenerationProgress) {
  // The accumulator is run-time state: a file that names it has it skipped like any unknown field.
  const auto result = read_monster_definition(
      wolf_with("Pool(current: 450, regen: 5, max: 450)", "Pool(current: 450, regen: 5, max: 450, regen_accumulator: 7)"));
  ASSERT_EQ(error_of(result), "");
  EXPECT_EQ(std::get<MonsterDefinition>(result).health.regen_accumulator, 0u);
}

struct Rejected {
  const char* what;
  std::string text;
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Rejected. Failures then show the short label instead of raw bytes.
void PrintTo(const Rejected& c, std::ostream* out) { *out << c.what; }

class MonsterDefinitionRejected : public testing::TestWithParam<Rejected> {};

TEST_P(MonsterDefinitionRejected, SaysWhy) {
  EXPECT_EQ(error_of(read_monster_definition(GetParam().text)), GetParam().error);
}

// Errors start with line and column, both counted from 1. A missing field is reported where its
// record begins: `Stats(` follows four spaces and `stats: `, hence 9:12. A bad value is reported
// at the value itself, so the -1 in the item list is at 14:19.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonsterDefinitionRejected,
    testing::Values(
        Rejected{"a stat missing", wolf_with(" speed: 130", ""), "9:12: missing field `speed` in Stats"},
        Rejected{"a pool field missing", wolf_with("regen: 0, max: 0", "regen: 0"),
                 "8:11: missing field `max` in Pool"},
        Rejected{"a pool under another name", wolf_with("stamina: (", "stamina: Stats("),
                 "7:14: expected Pool, found `Stats(...)`"},
        Rejected{"size of three numbers", wolf_with("(18.0, 14.0)", "(18.0, 14.0, 2.0)"),
                 "12:11: expected a tuple of 2 elements, found a tuple of 3 elements"},
        Rejected{"a negative item id", wolf_with("[0, 0, 4]", "[0, -1, 4]"),
                 "14:19: integer -1 out of range for u32"},
        Rejected{"the record named as an item", wolf_with("MonsterDefinition(", "ItemDefinition("),
                 "1:1: expected MonsterDefinition, found `ItemDefinition(...)`"}));

}  // namespace
