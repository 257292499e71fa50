/*
 * Pins the float texts by sending the same kind of table through display with "{}", debug with
 * "{:?}" and display with "{:.2}", once as double and once as float. Further tests check rounding
 * ties, mixed arguments and the direct calls that return a FloatText.
 */
#include "engine/fmt/float.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/fmt/debug.hpp"

namespace {

using engine::debug;
using engine::display;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 5e-324 written out: 323 zeros after the point, then the 5.
const std::string kSmallestF64Text = "0." + std::string(323, '0') + "5";
// Points into the string above, so that string must be defined first and stay unchanged.
const char* const kSmallestF64 = kSmallestF64Text.c_str();

// One value in the three forms: "{}", "{:?}" and "{:.2}".
struct Case {
  // A double in the f32 table too, where the loop narrows it before formatting.
  double value;
  const char* shown;
  const char* debug;
  const char* two_decimals;
};

TEST(FloatText, F64InEveryForm) {
  // Some rows sit on the limits of the exponent form: 1e16 has one in the debug text, while
  // 9999999999999998, the next double below it, does not. A negative value that rounds to zero
  // keeps its sign, "-0.00". A null text skips that form, as for the largest double with its
  // hundreds of digits.
  const Case cases[] = {
      {15.0, "15", "15.0", "15.00"},
      {0.1, "0.1", "0.1", "0.10"},
      {1e20, "100000000000000000000", "1e20", "100000000000000000000.00"},
      {1e16, "10000000000000000", "1e16", "10000000000000000.00"},
      {9999999999999998.0, "9999999999999998", "9999999999999998.0", "9999999999999998.00"},
      {1e-5, "0.00001", "1e-5", "0.00"},
      {1e-4, "0.0001", "0.0001", "0.00"},
      {1.5e-7, "0.00000015", "1.5e-7", "0.00"},
      {-1.5e-7, "-0.00000015", "-1.5e-7", "-0.00"},
      {-2.5, "-2.5", "-2.5", "-2.50"},
      {0.0, "0", "0.0", "0.00"},
      {-0.0, "-0", "-0.0", "-0.00"},
      {kNaN, "NaN", "NaN", "NaN"},
      {-kNaN, "NaN", "NaN", "NaN"},
      {kInf, "inf", "inf", "inf"},
      {-kInf, "-inf", "-inf", "-inf"},
      {123456.789, "123456.789", "123456.789", "123456.79"},
      {std::numeric_limits<double>::denorm_min(), kSmallestF64, "5e-324", "0.00"},
      {std::numeric_limits<double>::max(), nullptr, "1.7976931348623157e308", nullptr},
  };
  for (const auto& c : cases) {
    if (c.shown) {
      EXPECT_EQ(fmt::format("{}", display(c.value)), c.shown) << c.debug;
    }
    EXPECT_EQ(fmt::format("{:?}", debug(c.value)), c.debug);
    if (c.two_decimals) {
      EXPECT_EQ(fmt::format("{:.2}", display(c.value)), c.two_decimals) << c.debug;
    }
  }
}

TEST(FloatText, F32UsesItsOwnPrecision) {
  // 16777217 is 2^24 + 1, halfway between two floats, and narrows to the even neighbour 16777216.
  const Case cases[] = {
      {15.0, "15", "15.0", "15.00"},
      {0.1, "0.1", "0.1", "0.10"},
      // Shortest f32 digits, padded: the exact value of 1e20f is 100000002004087734272.
      {1e20, "100000000000000000000", "1e20", "100000002004087734272.00"},
      {1e16, "10000000000000000", "1e16", "10000000272564224.00"},
      {1e-5, "0.00001", "1e-5", "0.00"},
      {1e-4, "0.0001", "0.0001", "0.00"},  // 1e-4f is a hair below 1e-4, but not below 1e-4f
      {-0.0, "-0", "-0.0", "-0.00"},
      {kNaN, "NaN", "NaN", "NaN"},
      {kInf, "inf", "inf", "inf"},
      {16777217.0, "16777216", "16777216.0", "16777216.00"},
      {0.0078125, "0.0078125", "0.0078125", "0.01"},
      {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001", "1e-45",
       "0.00"},
      {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000", "3.4028235e38", nullptr},
  };
  for (const auto& c : cases) {
    // Narrowing comes first, so the shortest digits are sought among floats: 0.1 gives "0.1" and
    // not the longer digits of the nearest float read as a double.
    float v = static_cast<float>(c.value);
    EXPECT_EQ(fmt::format("{}", display(v)), c.shown) << c.debug;
    EXPECT_EQ(fmt::format("{:?}", debug(v)), c.debug);
    if (c.two_decimals) {
      EXPECT_EQ(fmt::format("{:.2}", display(v)), c.two_decimals) << c.debug;
    }
  }
}

TEST(FloatText, FixedDecimalsRoundTheExactBinaryValueHalfToEven) {
  struct Fixed {
    std::string text;
    const char* expected;
  };
  // Exact ties go to the even digit: 0.5 gives "0", 1.5 gives "2" and 2.5 gives "2" again.
  const Fixed cases[] = {
      {fmt::format("{:.2}", display(0.125)), "0.12"},
      {fmt::format("{:.2}", display(0.375)), "0.38"},
      {fmt::format("{:.2}", display(2.675f)), "2.67"},  // 2.6749999523...
      {fmt::format("{:.2}", display(2.675)), "2.67"},   // 2.67499999999999982236431605997495353221893310546875
      {fmt::format("{:.0}", display(0.5)), "0"},
      {fmt::format("{:.0}", display(1.5)), "2"},
      {fmt::format("{:.0}", display(2.5f)), "2"},
      {fmt::format("{:.1}", display(0.25f)), "0.2"},
      {fmt::format("{:.1}", display(-0.04)), "-0.0"},
      {fmt::format("{:.3}", display(0.0078125f)), "0.008"},
      {fmt::format("{:.1}", display(1e-45f)), "0.0"},
      {fmt::format("{:.0}", display(3.4028235e38f)), "340282346638528859811704183484516925440"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(FloatText, MixesWithOtherArguments) {
  // 1.25f is an exact tie and goes to 1.2; 0.95f is stored slightly below 0.95 and goes down to
  // 0.9.
  EXPECT_EQ(fmt::format("Cast Time: {:.1}s → {:.1}s", display(1.25f), display(0.95f)), "Cast Time: 1.2s → 0.9s");
  EXPECT_EQ(fmt::format("{} and {}", display(15.0f), 15), "15 and 15");
  EXPECT_EQ(engine::display_text(0.1f).view(), "0.1");
  // One digit, the point and 100 decimals make 102 characters.
  EXPECT_EQ(engine::fixed_text(1.0, 500).size, 102u);  // precision clamps to 100 decimals
}

}  // namespace
