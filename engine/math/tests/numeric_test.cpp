/*
 * Pins the arithmetic rules at their edges: float to integer casts, saturating and wrapping
 * integers, integer to f32 rounding, NaN handling, and the build's ban on fused multiply-add.
 * Expected values are mostly exact and compared with ==, so a change of one unit in the last place
 * fails. The cast tests run tables of cases, while the others call the functions directly.
 */
#include "engine/math/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/math/float.hpp"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SaturatingCast, ToU32) {
  struct Case {
    float value;
    uint32_t expected;
  };
  // -0.9 gives 0 through the lower bound check, since it is below the minimum 0, while 0.9 passes
  // both range checks and is truncated by the cast.
  const Case cases[] = {
      {kNaN, 0},
      {-1.0f, 0},
      {-0.9f, 0},
      {-kInf, 0},
      {0.9f, 0},
      {1.99f, 1},
      {4294967040.0f, 4294967040u},  // largest f32 below 2^32
      {4294967296.0f, 4294967295u},  // 2^32
      {5e9f, 4294967295u},
      {kInf, 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::saturating_cast<uint32_t>(c.value), c.expected) << c.value;
  // Also proves that the cast works in a constant expression, where an undefined conversion would
  // not compile.
  static_assert(engine::saturating_cast<uint32_t>(5e9f) == 4294967295u);
}

TEST(SaturatingCast, ToSignedAndWideTypes) {
  struct Case {
    double value;
    int32_t i32;
    int64_t i64;
    uint8_t u8;
  };
  // One input is cast to three widths, so each row shows where the narrower types saturate: 300.9
  // is 300 in the signed types but 255 in uint8_t, whose first value out of range is 256.
  // 2147483647.9 is still below 2^31, so it is truncated, not saturated.
  const Case cases[] = {
      {std::nan(""), 0, 0, 0},
      {-0.5, 0, 0, 0},
      {-2.7, -2, -2, 0},
      {300.9, 300, 300, 255},
      {2147483647.9, 2147483647, 2147483647, 255},
      {2147483648.0, 2147483647, 2147483648, 255},
      {-2147483648.9, -2147483648, -2147483648, 0},
      {-2147483649.0, -2147483648, -2147483649, 0},
      {9223372036854775808.0, 2147483647, INT64_MAX, 255},  // 2^63
      {-9223372036854775808.0, -2147483648, INT64_MIN, 0},
      {-1e300, -2147483648, INT64_MIN, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::saturating_cast<int32_t>(c.value), c.i32) << c.value;
    EXPECT_EQ(engine::saturating_cast<int64_t>(c.value), c.i64) << c.value;
    EXPECT_EQ(engine::saturating_cast<uint8_t>(c.value), c.u8) << c.value;
  }
  // The float instantiation has its own bounds in f32, which cannot hold 2147483647 itself.
  EXPECT_EQ(engine::saturating_cast<int32_t>(2147483520.0f), 2147483520);  // largest f32 below 2^31
  EXPECT_EQ(engine::saturating_cast<int32_t>(-2147483648.0f), INT32_MIN);
  // The literal rounds to 2^64 as a double, so it takes the branch for values above the range.
  EXPECT_EQ(engine::saturating_cast<uint64_t>(18446744073709551615.0), UINT64_MAX);
}

TEST(IntegerArithmetic, SaturatesOrWrapsAsAsked) {
  constexpr uint32_t kMax = UINT32_MAX;
  EXPECT_EQ(engine::saturating_add(kMax - 1, 5u), kMax);
  EXPECT_EQ(engine::saturating_add(1u, 2u), 3u);
  EXPECT_EQ(engine::saturating_sub(3u, 5u), 0u);
  EXPECT_EQ(engine::saturating_sub(5u, 3u), 2u);
  EXPECT_EQ(engine::saturating_mul(65536u, 65536u), kMax);
  EXPECT_EQ(engine::saturating_mul(0u, kMax), 0u);
  EXPECT_EQ(engine::saturating_add(INT32_MAX, 1), INT32_MAX);
  // On overflow the sign of b picks the bound: a negative addend can only have gone below the
  // minimum.
  EXPECT_EQ(engine::saturating_add(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(engine::saturating_sub(INT32_MIN, 1), INT32_MIN);
  // The true result is 2^31, one too large. Subtracting a negative overflows upward, hence the
  // maximum.
  EXPECT_EQ(engine::saturating_sub(0, INT32_MIN), INT32_MAX);
  // The products are -2^32 and +2^32. Differing signs select the minimum, equal signs the maximum.
  EXPECT_EQ(engine::saturating_mul(-65536, 65536), INT32_MIN);
  EXPECT_EQ(engine::saturating_mul(-65536, -65536), INT32_MAX);

  EXPECT_EQ(engine::wrapping_add(kMax, 2u), 1u);
  EXPECT_EQ(engine::wrapping_sub(0u, 1u), kMax);
  // 65536 * 65537 = 2^32 + 65536, and the wrap drops the 2^32.
  EXPECT_EQ(engine::wrapping_mul(65536u, 65537u), 65536u);
  EXPECT_EQ(engine::wrapping_add(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(engine::wrapping_mul(uint16_t{65535}, uint16_t{65535}), uint16_t{1});  // no int promotion overflow
}

TEST(IntegerArithmetic, IntegersBecomeTheNearestF32) {
  // 16,777,217 is 2^24 + 1, halfway between two f32 values that are 2 apart at this size.
  EXPECT_EQ(engine::to_f32(16'777'217u), 16'777'216.0f);
  EXPECT_EQ(engine::to_f32(16'777'219u), 16'777'220.0f);  // tie, to even
  // The neighbours are 4294967040 and 2^32, and the nearer one lies above the uint32_t range.
  // Casting the result back therefore needs saturating_cast.
  EXPECT_EQ(engine::to_f32(UINT32_MAX), 4294967296.0f);
  EXPECT_EQ(engine::to_f32(-3), -3.0f);
}

TEST(FloatRules, MinAndMaxIgnoreNaN) {
  EXPECT_EQ(engine::min(kNaN, 1.0f), 1.0f);
  EXPECT_EQ(engine::min(1.0f, kNaN), 1.0f);
  EXPECT_EQ(engine::max(kNaN, 1.0f), 1.0f);
  EXPECT_EQ(engine::max(2.0, std::nan("")), 2.0);
  // With two NaNs there is no number to fall back on. isnan is needed because NaN compares unequal
  // even to itself.
  EXPECT_TRUE(std::isnan(engine::min(kNaN, kNaN)));
  EXPECT_EQ(engine::min(-1.0f, 2.0f), -1.0f);
  EXPECT_EQ(engine::max(-1.0f, 2.0f), 2.0f);
}

TEST(FloatRules, ClampIsMaxOfLoAndMinOfHi) {
  EXPECT_EQ(engine::clamp(5.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(engine::clamp(-5.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(engine::clamp(0.5f, 0.0f, 1.0f), 0.5f);
  // min(0, 0.5) = 0, then max(1, 0) = 1.
  EXPECT_EQ(engine::clamp(0.5f, 1.0f, 0.0f), 1.0f);  // crossed bounds: lo, no fault
  // min drops the NaN and returns hi, so the result is the upper bound, not the lower.
  EXPECT_EQ(engine::clamp(kNaN, 0.0f, 1.0f), 1.0f);
}

TEST(FloatRules, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(engine::f32::round(2.5f), 3.0f);
  EXPECT_EQ(engine::f32::round(-2.5f), -3.0f);
  // The largest f32 below 0.5. Adding 0.5 and taking the floor would give 1, because the sum
  // rounds up to 1 in f32.
  EXPECT_EQ(engine::f32::round(0.49999997f), 0.0f);
  // 1.15f is slightly under 1.15, so the product is about 14.999998. Without the rounding step the
  // cast would truncate it to 14.
  EXPECT_EQ(engine::saturating_cast<uint32_t>(engine::f32::round((1.15f - 1.0f) * 100.0f)), 15u);
}

// Kept out of line with inputs the compiler cannot see, so the build's contraction setting decides.
[[gnu::noinline]] float multiply_add(float a, float b, float c) { return a * b + c; }

TEST(FloatRules, MultiplyAddIsNotFused) {
  // volatile forces the values to be loaded at run time, so the result cannot be folded into a
  // constant.
  volatile float one_plus = 1.0f + 0x1p-12f;
  volatile float minus = -(1.0f + 0x1p-11f);
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 in f32, so the two-step result is 0;
  // a fused multiply-add keeps the 2^-24.
  EXPECT_EQ(std::fma(one_plus, one_plus, minus), 0x1p-24f);
  // The std::fma check above shows that these inputs tell the two behaviours apart. Without it, a
  // zero here would prove little.
  EXPECT_EQ(multiply_add(one_plus, one_plus, minus), 0.0f);
}

TEST(FloatRules, F32FunctionsStayInF32) {
  EXPECT_EQ(engine::f32::atan2(1.0f, 1.0f), ::atan2f(1.0f, 1.0f));
  EXPECT_EQ(engine::f32::pow(2.0f, 10.0f), 1024.0f);
  EXPECT_EQ(engine::f32::log10(1000.0f), 3.0f);
  EXPECT_EQ(engine::f32::sin(0.0f), 0.0f);
  EXPECT_EQ(engine::f32::cos(0.0f), 1.0f);
  // The int exponent converts to float here, whereas std::pow(float, int) returns double.
  static_assert(std::is_same_v<decltype(engine::f32::pow(2.0f, 2)), float>);
}

}  // namespace
