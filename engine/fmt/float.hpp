#pragma once
// The game's float texts. Log lines and UI texts print f32/f64 values the way the game has always
// shown them, which is not libfmt's way, so floats go through one of these wrappers:
//
//   logger.info("Damage {} at {:.2}", engine::display(dmg), engine::display(x));
//   logger.info("Aim {:?}", engine::debug(angle));          // engine/fmt/debug.hpp
//
// display(v) with "{}": the shortest decimal that reads back as the same value at the value's own
//   precision, never in exponent form and never with a ".0": 15.0 → "15", 0.1f → "0.1",
//   1e20 → "100000000000000000000", -0.0 → "-0", "NaN", "inf", "-inf".
// display(v) with "{:.N}" (N ≤ 100): the exact binary value rounded to N decimals, half to even:
//   0.125 → "0.12", 0.375 → "0.38", 2.675f → "2.67" (its binary value is a hair below 2.675).
// debug(v) (debug.hpp), "{}" or "{:?}": the shortest digits with at least one decimal ("15.0",
//   "-0.0"), in exponent form when |v| ≥ 1e16 or 0 < |v| < 1e-4: "1e16", "1.5e-7".
//
// Passing a bare float to fmt prints libfmt's form instead ("1e+20", and "{:.2}" counts
// significant digits), so game code always wraps its floats.

#include <fmt/format.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string_view>

namespace engine {

template <class T>
concept Float = std::same_as<T, float> || std::same_as<T, double>;

// A float's text, kept in place so that formatting allocates nothing.
struct FloatText {
  static constexpr int kMaxPrecision = 100;

  char chars[448];
  std::size_t size = 0;

  std::string_view view() const { return {chars, size}; }
};

FloatText display_text(float v);
FloatText display_text(double v);
FloatText debug_text(float v);
FloatText debug_text(double v);
// precision is clamped to 0..FloatText::kMaxPrecision.
FloatText fixed_text(float v, int precision);
FloatText fixed_text(double v, int precision);

template <Float T>
struct Display {
  T value;
};

template <Float T>
constexpr Display<T> display(T value) {
  return {value};
}

}  // namespace engine

template <engine::Float T>
struct fmt::formatter<engine::Display<T>> {
  int precision = -1;

  constexpr auto parse(format_parse_context& ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    auto end = ctx.end();
    if (it != end && *it == '.') {
      ++it;
      if (it == end || *it < '0' || *it > '9') throw format_error("display: expected digits after '.'");
      precision = 0;
      while (it != end && *it >= '0' && *it <= '9') {
        precision = precision * 10 + (*it - '0');
        if (precision > engine::FloatText::kMaxPrecision) throw format_error("display: precision above 100");
        ++it;
      }
    }
    if (it != end && *it != '}') throw format_error("display: only \"{}\" and \"{:.N}\" are supported");
    return it;
  }

  auto format(const engine::Display<T>& d, format_context& ctx) const -> decltype(ctx.out()) {
    auto text = precision < 0 ? engine::display_text(d.value) : engine::fixed_text(d.value, precision);
    return std::copy(text.chars, text.chars + text.size, ctx.out());
  }
};
