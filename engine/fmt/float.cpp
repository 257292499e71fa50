/*
 * Turns floating-point values into text in three forms: positional digits, a debug form that
 * switches to an exponent for very large or small values, and a fixed number of decimals. The
 * first two take the shortest round-trip digits and place the decimal point themselves, while the
 * fixed form leaves rounding to std::to_chars. Text is built in place in the returned FloatText,
 * with size marking the end of what has been written.
 */
#include "engine/fmt/float.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine {
namespace {

enum class Style { Display, Debug };

// Neither append checks the capacity or writes a terminator; the caller must know that the text
// fits.
void append(FloatText& t, std::string_view s) {
  std::memcpy(t.chars + t.size, s.data(), s.size());
  t.size += s.size();
}

void append(FloatText& t, char c, std::size_t count = 1) {
  std::memset(t.chars + t.size, c, count);
  t.size += count;
}

// NaN and the infinities print the same in every style.
template <Float T>
bool append_special(FloatText& t, T v) {
  if (std::isnan(v)) {
    append(t, "NaN");
  } else if (std::isinf(v)) {
    append(t, v < 0 ? "-inf" : "inf");
  } else {
    return false;
  }
  // True means the text is complete and the caller must stop; false leaves t untouched.
  return true;
}

// The shortest round-trip digits of |v| and the decimal exponent of the first digit.
struct Shortest {
  // A double needs at most 17 significant digits.
  char digits[24];
  std::size_t count = 0;
  int exponent = 0;
};

template <Float T>
Shortest shortest(T v) {
  char buf[48];
  // With no precision given, to_chars yields the fewest digits that read back as the same value.
  // The sign is dropped here, so callers write it.
  auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));  // "d.ddde±XX" or "de±XX"
  auto e = text.find('e');
  Shortest s;
  for (char c : text.substr(0, e)) {
    if (c != '.') s.digits[s.count++] = c;
  }
  // from_chars does not accept a leading plus, so it is skipped, while a minus is kept: "e+16"
  // reads as 16 and "e-07" as -7.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), s.exponent);
  return s;
}

template <Float T>
FloatText positional(T v, Style style) {
  FloatText t;
  if (append_special(t, v)) return t;
  // signbit also sees the sign of negative zero, which v < 0 would miss.
  if (std::signbit(v)) append(t, '-');
  Shortest s = shortest(v);
  std::string_view digits(s.digits, s.count);
  int point = s.exponent + 1;  // digits before the decimal point
  // For 0.05 the digits are "5" and the exponent -2, so point is -1: "0.", one zero, then "5".
  if (point <= 0) {
    append(t, "0.");
    append(t, '0', static_cast<std::size_t>(-point));
    append(t, digits);
  } else if (static_cast<std::size_t>(point) < digits.size()) {
    // For 1234.5 the digits are "12345" and point is 4, giving "1234" and "5" around the mark.
    append(t, digits.substr(0, static_cast<std::size_t>(point)));
    append(t, '.');
    append(t, digits.substr(static_cast<std::size_t>(point)));
  } else {
    // For 1500 the digits are "15" and point is 4, so two zeros fill up the whole part.
    append(t, digits);
    append(t, '0', static_cast<std::size_t>(point) - digits.size());
    if (style == Style::Debug) append(t, ".0");
  }
  return t;
}

template <Float T>
FloatText debug(T v) {
  // The thresholds are compared in the value's own type.
  constexpr T small = std::same_as<T, float> ? T(1e-4f) : T(1e-4);
  constexpr T large = std::same_as<T, float> ? T(1e16f) : T(1e16);
  T magnitude = std::fabs(v);
  // Zero, NaN and the infinities are kept out of the exponent form and go to positional. The lower
  // bound itself still prints positionally, the upper one already with an exponent.
  bool exponent_form = std::isfinite(v) && ((magnitude != T{0} && magnitude < small) || magnitude >= large);
  if (!exponent_form) return positional(v, Style::Debug);
  FloatText t;
  if (std::signbit(v)) append(t, '-');
  Shortest s = shortest(v);
  append(t, s.digits[0]);
  // A single digit gets no decimal point: 1e16, but 1.5e-7.
  if (s.count > 1) {
    append(t, '.');
    append(t, std::string_view(s.digits + 1, s.count - 1));
  }
  append(t, 'e');
  auto result = std::to_chars(t.chars + t.size, t.chars + sizeof t.chars, s.exponent);
  t.size = static_cast<std::size_t>(result.ptr - t.chars);
  return t;
}

template <Float T>
FloatText fixed(T v, int precision) {
  FloatText t;
  if (append_special(t, v)) return t;
  // Out-of-range precisions are pulled to the nearest limit, so a negative one acts as 0. An exact
  // tie such as 2.5 at precision 0 gives "2".
  precision = std::clamp(precision, 0, FloatText::kMaxPrecision);
  // to_chars with a precision works on the exact binary value and rounds ties to even.
  auto result = std::to_chars(t.chars, t.chars + sizeof t.chars, v, std::chars_format::fixed, precision);
  t.size = static_cast<std::size_t>(result.ptr - t.chars);
  return t;
}

}  // namespace

// Whole numbers show the difference between the styles: 15 here, 15.0 from debug_text.
FloatText display_text(float v) { return positional(v, Style::Display); }
FloatText display_text(double v) { return positional(v, Style::Display); }
FloatText debug_text(float v) { return debug(v); }
FloatText debug_text(double v) { return debug(v); }
FloatText fixed_text(float v, int precision) { return fixed(v, precision); }
FloatText fixed_text(double v, int precision) { return fixed(v, precision); }

}  // namespace engine
