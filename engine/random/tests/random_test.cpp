/*
 * Checks the random draws and the hooks that make them repeatable. Scripted words pin down the
 * exact mapping from word to value, including which words are redrawn, and remaining() shows how
 * many were used. Fixed seeds serve the tests on repetition and on the spread of values. The hooks
 * act on the calling thread and end with their scope, so the inner blocks matter.
 */
#include "engine/random/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

namespace random = engine::random;

std::vector<uint32_t> draws(int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(random::next_u32());
  return out;
}

TEST(Random, FixedSeedRepeatsAndNestedHooksRestore) {
  std::vector<uint32_t> first, continued;
  {
    random::FixedSeed seed(42);
    first = draws(8);
    // Words 9 to 16 of seed 42, kept to compare with what the outer seed yields after the nested
    // hooks end.
    continued = draws(8);
  }
  random::FixedSeed seed(42);
  EXPECT_EQ(draws(8), first);
  {
    random::FixedSeed inner(43);
    EXPECT_NE(draws(8), first);
    random::ScriptedDraws script({1u});
    EXPECT_EQ(random::next_u32(), 1u);
  }
  EXPECT_EQ(draws(8), continued) << "the outer seed goes on where it was";
}

TEST(Random, ScriptedTopValueOfAFloatRangeIsRedrawn) {
  // 0xFFFFFFFF is the largest unit draw, 1 - 2^-24; a + (b - a) × that rounds up to b here.
  struct Case {
    float a, b, second_draw;
  };
  // For 1 to 2 the top draw gives 2 - 2^-24, halfway between two floats, and rounds to 2. The next
  // word, 0x80000000, is a unit draw of 0.5 and gives 1.5.
  const Case cases[] = {{1.0f, 2.0f, 1.5f}, {10.0f, 11.0f, 10.5f}, {0.5f, 1.0f, 0.75f}};
  for (const auto& c : cases) {
    random::ScriptedDraws script({0xFFFFFFFFu, 0x80000000u});
    EXPECT_EQ(random::range(c.a, c.b), c.second_draw) << c.a;
    EXPECT_EQ(script.remaining(), 0u);
  }
  // Where the top draw stays below b it is kept.
  random::ScriptedDraws script({0xFFFFFFFFu});
  // Floats just below 100 are 2^-17 apart. The exact result lies 100 × 2^-24 below 100, about 0.78
  // of that step, so it rounds to the neighbour below.
  EXPECT_EQ(random::range(0.0f, 100.0f), 100.0f - 0x1p-17f);
}

TEST(Random, ScriptedWordsMapToValuesAsDocumented) {
  random::ScriptedDraws script({0x80000000u, 0xFFFFFFFFu, 0u, 42u, 0xFFFFFFFFu, 7u, 4294967199u, 1u, 2u, 9u, 0u, 5u});
  EXPECT_EQ(random::unit(), 0.5f);
  EXPECT_EQ(random::unit(), 1.0f - 0x1p-24f);
  EXPECT_EQ(random::unit(), 0.0f);
  EXPECT_EQ(random::range(0, 100), 42);
  EXPECT_EQ(random::range(0, 100), 7) << "the incomplete last block (2^32 mod 100 = 96 words) is redrawn";
  EXPECT_EQ(random::range(0, 100), 99) << "the last word of the complete blocks is kept";
  EXPECT_EQ(random::range<int64_t>(0, int64_t{1} << 40), (int64_t{1} << 32) + 2) << "two words: high, low";
  EXPECT_EQ(random::range(-20, 20), -11);
  std::array<int, 3> items{10, 20, 30};
  EXPECT_EQ(random::pick(std::span<int>(items)), &items[0]);
  EXPECT_EQ(random::index(10), 5u);
  EXPECT_EQ(script.remaining(), 0u);
}

TEST(Random, EmptyRangesDrawNothing) {
  random::ScriptedDraws script({3u});
  EXPECT_EQ(random::range(5, 5), 5);
  EXPECT_EQ(random::range(5, 2), 5);
  EXPECT_EQ(random::range(1.0f, 1.0f), 1.0f);
  EXPECT_EQ(random::range(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()),
            -std::numeric_limits<float>::max());
  EXPECT_EQ(random::index(0), 0u);
  EXPECT_EQ(random::pick(std::vector<int>{}), nullptr);
  EXPECT_EQ(script.remaining(), 1u);
}

TEST(Random, FullWidthRanges) {
  random::ScriptedDraws script({0xFFFFFFFFu, 0xFFFFFFFEu, 0u, 0u, 0xFFFFFFFFu, 0u});
  // The span is 2^64 - 1, so only the top 64-bit word is redrawn. The pair here is 2^64 - 2, the
  // largest word kept, and lands one below the maximum.
  EXPECT_EQ(random::range(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()),
            std::numeric_limits<int64_t>::max() - 1);
  EXPECT_EQ(random::range(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()),
            std::numeric_limits<int64_t>::min());
  EXPECT_EQ(random::range<uint32_t>(0, std::numeric_limits<uint32_t>::max()), 0u) << "word 2^32 - 1 is redrawn";
}

TEST(Random, DrawsStayInRangeAndCoverIt) {
  random::FixedSeed seed(7);
  std::array<int, 6> counts{};
  for (int i = 0; i < 60'000; ++i) {
    int r = random::range(-3, 3);
    ASSERT_GE(r, -3);
    ASSERT_LT(r, 3);
    // Shifts -3..2 to the indices 0..5.
    ++counts[static_cast<std::size_t>(r + 3)];
    float f = random::range(-20.0f, 20.0f);
    ASSERT_GE(f, -20.0f);
    ASSERT_LT(f, 20.0f);
  }
  // 60,000 draws over 6 values give 10,000 each on average, with a standard deviation of about 91,
  // so 500 is a wide margin.
  for (int c : counts) EXPECT_NEAR(c, 10'000, 500);
}

TEST(Random, HooksApplyToTheirThreadOnly) {
  random::ScriptedDraws script({0x12345678u, 0x12345678u});
  uint32_t elsewhere[2]{};
  // The new thread has no script and seeds its own generator. Two words are compared because a
  // chance match of both is far less likely than of one. The join comes before the array is read.
  std::thread([&] { elsewhere[0] = random::next_u32(), elsewhere[1] = random::next_u32(); }).join();
  EXPECT_FALSE(elsewhere[0] == 0x12345678u && elsewhere[1] == 0x12345678u);
  EXPECT_EQ(script.remaining(), 2u);
}

}  // namespace
