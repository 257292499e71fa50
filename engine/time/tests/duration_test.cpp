/*
 * Checks Duration against fixed expected values: float seconds in both directions, saturating
 * arithmetic, 128-bit counts and the debug text. The conversion and text tests loop over tables of
 * cases, and the conversion loops print the offending input when a case fails.
 */
#include "engine/time/duration.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/fmt/debug.hpp"

namespace {

using engine::Duration;

// Together with 999,999,999 ns this is Duration::max().
constexpr uint64_t kMaxSecs = std::numeric_limits<uint64_t>::max();

// The input is a bit pattern so that -0, subnormals and exact ties can be written without relying
// on decimal literals.
struct FloatCase {
  uint32_t bits;
  Duration expected;
};

// 0.1f is really about 0.10000000149 s, hence the extra nanosecond. The last row has a 24-bit
// mantissa of all ones shifted left by 40, which is 2^64 - 2^40 whole seconds.
TEST(Duration, F32SecondsConvertExactlyRoundingTiesToEven) {
  const FloatCase cases[] = {
      {std::bit_cast<uint32_t>(0.1f), {0, 100'000'001}},
      {std::bit_cast<uint32_t>(2.7f), {2, 700'000'048}},
      {0x3A800000, {0, 976'562}},    // 2^-10 s = 976,562.5 ns: tie, down to even
      {0x3B400000, {0, 2'929'688}},  // 1.5 × 2^-9 s = 2,929,687.5 ns: tie, up to even
      {std::bit_cast<uint32_t>(0.0078125f), {0, 7'812'500}},
      {std::bit_cast<uint32_t>(5.0f), {5, 0}},
      {std::bit_cast<uint32_t>(0.3f), {0, 300'000'012}},
      {0x80000000, {0, 0}},          // -0 is zero, not an error
      {0x00000001, {0, 0}},          // smallest subnormal
      {0x30000000, {0, 0}},          // 2^-31 s ≈ 0.47 ns
      {0x30C00000, {0, 1}},          // 1.5 × 2^-30 s ≈ 1.4 ns
      {0x5F7FFFFF, {kMaxSecs - ((uint64_t{1} << 40) - 1), 0}},  // largest f32 below 2^64
  };
  for (const auto& c : cases) {
    float secs = std::bit_cast<float>(c.bits);
    auto d = Duration::try_from_secs_f32(secs);
    // The assertion stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(d.has_value()) << std::hex << c.bits;
    EXPECT_EQ(*d, c.expected) << std::hex << c.bits << std::dec << " gave " << d->secs << " s " << d->nanos;
  }
  // Also proves that the conversion works in a constant expression.
  static_assert(Duration::try_from_secs_f32(0.1f) == Duration{0, 100'000'001});
}

// Covers both edges of the accepted range: the smallest negative subnormal is already refused, and
// so is 2^64 itself. NaN fails because the range checks are negated comparisons, which are true
// for NaN.
TEST(Duration, F32SecondsThatAreNoDurationGiveNoValue) {
  const float cases[] = {-1.0f,
                         -std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         2e19f,
                         18446744073709551616.0f,  // 2^64
                         std::numeric_limits<float>::max()};
  for (float secs : cases) EXPECT_FALSE(Duration::try_from_secs_f32(secs).has_value()) << secs;
}

// 1/60 s is 16,666,666.67 ns and rounds up, 1/144 s is 6,944,444.44 ns and rounds down, and
// 1/2,000,000,001 s lies just under half a nanosecond. The double 0.1 gives no extra nanosecond,
// unlike 0.1f. The largest double below 2^64 is 2^64 - 2048, written here as kMaxSecs - 2047.
TEST(Duration, F64SecondsRoundToTheNearestNanosecond) {
  struct Case {
    double secs;
    Duration expected;
  };
  const Case cases[] = {
      {1.0 / 60.0, {0, 16'666'667}},
      {1.0 / 144.0, {0, 6'944'444}},
      {1.0 / 2'000'000'001.0, {0, 0}},
      {0x1p-10, {0, 976'562}},
      {0x1.8p-9, {0, 2'929'688}},
      {0.1, {0, 100'000'000}},
      {-0.0, {0, 0}},
      {std::numeric_limits<double>::denorm_min(), {0, 0}},
      {0x1.fffffffffffffp63, {kMaxSecs - 2047, 0}},
  };
  for (const auto& c : cases) {
    auto d = Duration::try_from_secs_f64(c.secs);
    ASSERT_TRUE(d.has_value()) << c.secs;
    EXPECT_EQ(*d, c.expected) << c.secs << " gave " << d->secs << " s " << d->nanos;
  }
  for (double bad : {-1e-300, std::nan(""), HUGE_VAL, 2e19, 0x1p64}) {
    EXPECT_FALSE(Duration::try_from_secs_f64(bad).has_value()) << bad;
  }
}

TEST(Duration, ToFloatSecondsAddsTheParts) {
  EXPECT_EQ(Duration::from_nanos(7'812'500).as_secs_f32(), 0.0078125f);
  EXPECT_EQ((Duration{2, 700'000'048}).as_secs_f32(), 2.0f + 700'000'048.0f / 1e9f);
  EXPECT_EQ((Duration{0, 100'000'001}).as_secs_f32(), 0.1f);
  // 2^24 + 1 has no exact f32 form and rounds to the even neighbour 2^24.
  EXPECT_EQ((Duration{16'777'217, 0}).as_secs_f32(), 16'777'216.0f);
  EXPECT_EQ((Duration{1, 500'000'000}).as_secs_f64(), 1.5);
  EXPECT_EQ(Duration::from_nanos(16'666'667).as_secs_f64(), 16'666'667.0 / 1e9);
}

TEST(Duration, ArithmeticSaturatesAndCarries) {
  EXPECT_EQ((Duration{1, 600'000'000} + Duration{0, 600'000'000}), (Duration{2, 200'000'000}));
  EXPECT_EQ(Duration::max() + Duration::from_nanos(1), Duration::max());
  // The nanoseconds add up to a full second, but the seconds are already at their maximum, so the
  // carry saturates.
  EXPECT_EQ((Duration{kMaxSecs, 500'000'000} + Duration{0, 500'000'000}), Duration::max());
  // Borrows one second: 0 + 1,000,000,000 - 1 nanoseconds.
  EXPECT_EQ((Duration{1, 0} - Duration{0, 1}), (Duration{0, 999'999'999}));
  EXPECT_EQ(Duration::from_millis(5) - Duration::from_secs(1), Duration::zero());
  EXPECT_EQ(Duration::from_nanos(7'812'500) * 640u, Duration::from_secs(5));
  // kMaxSecs / 2 + 1 is 2^63, so doubling it lands exactly one past the largest second count.
  EXPECT_EQ(Duration::from_secs(kMaxSecs / 2 + 1) * 2u, Duration::max());
  // A factor of zero must skip the overflow check, which divides by the factor.
  EXPECT_EQ(Duration::max() * 0u, Duration::zero());
  EXPECT_EQ(Duration::from_micros(1'500'001), (Duration{1, 500'001'000}));
}

TEST(Duration, WideCountsKeepEveryBit) {
  engine::u128 millis = Duration::max().as_millis();
  EXPECT_TRUE(millis == static_cast<engine::u128>(kMaxSecs) * 1000 + 999);
  // The 64-bit product wraps modulo 2^64, so it equals the truncated 128-bit count.
  EXPECT_EQ(static_cast<uint64_t>(millis), kMaxSecs * 1000 + 999);  // the low 64 bits
  EXPECT_TRUE(Duration::max().as_nanos() == static_cast<engine::u128>(kMaxSecs) * 1'000'000'000 + 999'999'999);
  EXPECT_EQ(Duration::max().as_nanos_saturating(), std::numeric_limits<uint64_t>::max());
  // One nanosecond past the maximum makes 2^64 whole seconds, the first count that saturates.
  EXPECT_EQ(Duration::from_nanos_u128(Duration::max().as_nanos() + 1), Duration::max());
}

TEST(Duration, DebugTextUsesTheLargestWholeUnit) {
  struct Case {
    Duration d;
    const char* text;
  };
  // The rows sit on both sides of the ns to µs switch, and 1.000000001s shows that zeros after the
  // point are kept when a later digit is non-zero.
  const Case cases[] = {
      {Duration::zero(), "0ns"},
      {Duration::from_nanos(999), "999ns"},
      {Duration::from_nanos(1'000), "1µs"},
      {Duration::from_nanos(1'500), "1.5µs"},
      {Duration::from_nanos(7'812'500), "7.8125ms"},
      {Duration::from_millis(300), "300ms"},
      {Duration{1, 500'000'000}, "1.5s"},
      {Duration{1, 1}, "1.000000001s"},
      {Duration::from_secs(5), "5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::debug_string(c.d), c.text);
}

}  // namespace
