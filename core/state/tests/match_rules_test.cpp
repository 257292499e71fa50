/*
 * Checks the rules for winning a match and for the growing strength of monsters against tables of
 * numbers, without a world or systems. For the monsters the calls form a chain: the round number
 * gives a factor, and the factor gives either the percentage shown to players or a scaled value.
 */
#include "core/state/match_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/state/round_scaling.hpp"

namespace mechanics_core::state {
namespace {

using team::TeamId;

TEST(MatchRules, CompletionByScores) {
  struct Case {
    uint32_t a, b, max_rounds;
    std::optional<TeamId> winner;
  };
  // A win takes more than half of the rounds: 4 of 6, 4 of 7, 500 of 999. With a limit of 0
  // rounds, 0:0 still has no winner.
  const std::vector<Case> cases = {
      {0, 0, 6, std::nullopt},
      {4, 0, 6, TeamId::A},  // a majority ends the match early
      {3, 2, 6, std::nullopt},
      {4, 2, 6, TeamId::A},
      {2, 4, 6, TeamId::B},
      {1, 4, 6, TeamId::B},
      {1, 3, 6, std::nullopt},
      {3, 3, 6, std::nullopt},  // level after all rounds: a deciding round follows
      {4, 3, 6, TeamId::A},     // the deciding round's winner takes the match
      {3, 4, 6, TeamId::B},
      {3, 3, 7, std::nullopt},
      {4, 3, 7, TeamId::A},
      {0, 0, 0, std::nullopt},
      {1, 0, 1, TeamId::A},
      {500, 0, 999, TeamId::A},
      {499, 499, 999, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match_winner(c.a, c.b, c.max_rounds), c.winner) << c.a << ":" << c.b << " of " << c.max_rounds;
    EXPECT_EQ(match_decided(c.a, c.b, c.max_rounds), c.winner.has_value());
  }
}

TEST(MonsterScaling, FactorAndPercentageByRound) {
  struct Case {
    uint32_t round;
    float factor;
    uint32_t percent;
  };
  // Each round after the first adds 0.15, so round 4 has 1 + 3 × 0.15 = 1.45, shown as 45 percent.
  const std::vector<Case> cases = {
      {1, 1.0f, 0},   {2, 1.15f, 15}, {3, 1.3f, 30},  {4, 1.45f, 45},
      {5, 1.6f, 60},  {6, 1.75f, 75}, {7, 1.9f, 90},  {8, 2.05f, 105},
  };
  for (const auto& c : cases) {
    const float factor = monster_scaling_factor(c.round);
    EXPECT_NEAR(factor, c.factor, 1e-6f) << c.round;
    EXPECT_EQ(stronger_percent(factor), c.percent) << c.round;
  }
  EXPECT_EQ(monster_scaling_factor(1), 1.0f);  // exactly: round-one monsters are their definitions
  // Round 0 counts like round 1; the plain formula would weaken the monsters to 0.85.
  EXPECT_EQ(monster_scaling_factor(0), 1.0f);
}

TEST(MonsterScaling, ValuesAreScaledInF32AndRoundedHalfAwayFromZero) {
  struct Case {
    uint32_t round, value, scaled;
  };
  // The product is taken in f32: 150 × 1.15 comes to exactly 172.5 there and rounds to 173, while
  // a double product of the same f32 factor is just below it and would give 172.
  const std::vector<Case> cases = {
      {2, 100, 115}, {2, 150, 173}, {2, 7, 8},
      {3, 200, 260}, {3, 10, 13},   {3, 50, 65},
      {4, 33, 48},   {4, 7, 10},
      {1, 16'777'216, 16'777'216},
      {1, 16'777'217, 16'777'216},  // beyond f32 precision
      {1, 0, 0},
      {8, UINT32_MAX, UINT32_MAX},  // saturates instead of wrapping
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scale_monster_value(c.value, monster_scaling_factor(c.round)), c.scaled)
        << c.value << " in round " << c.round;
  }
}

}  // namespace
}  // namespace mechanics_core::state
