/*
 * Turns a double into decimal digits and derives both the shown text and the plural category from
 * them, so that the two agree on what the reader sees. to_decimal takes the shortest round-trip
 * text of the value and rounds and pads it as a string. format_number then adds sign and language
 * marks, while plural_category reads the digits as the operands of its rules. Both deal with NaN
 * and the infinities before calling to_decimal, which relies on getting digits.
 */
#include "engine/fluent/number.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace engine::fluent {

namespace {

struct Symbols {
  std::string_view decimal;
  std::string_view group;
  uint32_t minimum_grouping_digits;
};

Symbols symbols_of(const LanguageIdentifier& language) {
  if (language.language() == "es") {
    if (language.region() == "AR") return {",", ".", 1};
    return {",", ".", 2};
  }
  return {".", ",", 1};
}

// The shortest decimal text that reads back as the same double, without exponent.
std::string shortest(double magnitude) {
  // The longest fixed forms, the largest doubles with 309 integer digits and the tiniest with well
  // over 300 decimals, still fit.
  std::array<char, 400> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::optional<Decimal> to_decimal(double value, const NumberOptions& options) {
  uint32_t min_fraction = options.minimum_fraction_digits.value_or(0);
  // A minimum above three raises the default maximum with it, so asking for five decimals alone is
  // no contradiction.
  uint32_t max_fraction = options.maximum_fraction_digits.value_or(std::max<uint32_t>(min_fraction, 3));
  uint32_t min_integer = options.minimum_integer_digits.value_or(1);
  if (min_fraction > 100 || max_fraction > 100 || min_integer < 1 || min_integer > 21 || min_fraction > max_fraction) {
    return std::nullopt;
  }
  Decimal d;
  // Taken before rounding and also set for negative zero: -0.0001 rounds to zero but still reads
  // "-0".
  d.negative = std::signbit(value);
  std::string text = shortest(std::fabs(value));
  std::size_t dot = text.find('.');
  d.integer = text.substr(0, dot);
  d.fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);

  // Round half away from zero on the decimal digits.
  if (d.fraction.size() > max_fraction) {
    // Looking at the decimal text instead of the binary value makes 1.0005 round to 1.001, as a
    // reader expects.
    bool up = d.fraction[max_fraction] >= '5';
    d.fraction.resize(max_fraction);
    if (up) {
      // Integer and fraction are joined so that a carry can cross the point. 9.9996 gives "9999",
      // which turns into "0000"; the carry left over puts a "1" in front, and "10000" splits into
      // "10" and "000".
      std::string digits = d.integer + d.fraction;
      int i = static_cast<int>(digits.size()) - 1;
      for (; i >= 0; --i) {
        if (digits[static_cast<std::size_t>(i)] == '9') {
          digits[static_cast<std::size_t>(i)] = '0';
        } else {
          ++digits[static_cast<std::size_t>(i)];
          break;
        }
      }
      if (i < 0) digits.insert(digits.begin(), '1');
      d.integer = digits.substr(0, digits.size() - max_fraction);
      d.fraction = digits.substr(digits.size() - max_fraction);
    }
  }
  while (d.fraction.size() > min_fraction && d.fraction.back() == '0') d.fraction.pop_back();
  if (d.fraction.size() < min_fraction) d.fraction.append(min_fraction - d.fraction.size(), '0');
  // Zero loses its only digit here and gets it back from the padding, as the minimum is at least
  // 1.
  std::size_t leading = d.integer.find_first_not_of('0');
  d.integer = leading == std::string::npos ? std::string() : d.integer.substr(leading);
  if (d.integer.size() < min_integer) d.integer.insert(0, min_integer - d.integer.size(), '0');
  return d;
}

std::string plain_number(double value) {
  std::array<char, 400> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string out(buffer.data(), result.ptr);
  if (std::size_t e = out.find('e'); e != std::string::npos && out[e + 1] != '-') out.insert(e + 1, "+");
  return out;
}

std::string format_number(double value, const NumberOptions& options, const LanguageIdentifier& language) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
  auto decimal = to_decimal(value, options);
  if (!decimal) return plain_number(value);
  Symbols symbols = symbols_of(language);
  uint32_t min_grouping = symbols.minimum_grouping_digits;
  switch (options.grouping) {
    case NumberOptions::Grouping::Auto:
      break;
    case NumberOptions::Grouping::Always:
      min_grouping = 1;
      break;
    case NumberOptions::Grouping::Min2:
      min_grouping = 2;
      break;
    case NumberOptions::Grouping::Off:
      // More digits than a double or the padding can produce, so no number is grouped.
      min_grouping = 1000;
      break;
  }
  std::string out = decimal->negative ? "-" : "";
  const std::string& integer = decimal->integer;
  // The minimum counts the digits before the last group of three: with 1, "1234" is grouped; with
  // 2, it takes five digits.
  if (integer.size() >= 3 + min_grouping) {
    // The leading group holds what is left over: seven digits split as 1, 3, 3 and six as 3, 3.
    std::size_t first = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
    out += integer.substr(0, first);
    for (std::size_t i = first; i < integer.size(); i += 3) {
      out += symbols.group;
      out += integer.substr(i, 3);
    }
  } else {
    out += integer;
  }
  if (!decimal->fraction.empty()) {
    out += symbols.decimal;
    out += decimal->fraction;
  }
  return out;
}

std::string_view plural_category(double value, const NumberOptions& options, const LanguageIdentifier& language) {
  if (!std::isfinite(value)) return "other";
  auto decimal = to_decimal(value, options);
  if (!decimal) return "other";
  // The operands of the plural rules: i the integer digits, v the number of visible fraction
  // digits, n the absolute value as shown.
  bool fraction_zero = decimal->fraction.find_first_not_of('0') == std::string::npos;
  std::size_t v = decimal->fraction.size();
  // Drops zeros that came from minimum_integer_digits, so a 1 shown as "01" still counts as one.
  // The digits stay text because they may exceed an integer type.
  std::size_t nonzero = decimal->integer.find_first_not_of('0');
  std::string i = nonzero == std::string::npos ? std::string("0") : decimal->integer.substr(nonzero);
  bool i_is_one = i == "1";
  bool i_is_zero = i == "0";
  if (language.language() == "en") {
    // Visible decimals matter in English: "1" is "one", but 1 shown as "1.00" is "other".
    return i_is_one && v == 0 ? "one" : "other";
  }
  if (language.language() == "es") {
    // An empty fraction counts as zero too, so in Spanish both "1" and "1.00" are "one".
    if (i_is_one && fraction_zero) return "one";
    // i != 0, i % 1000000 == 0, v == 0
    if (!i_is_zero && v == 0 && i.size() >= 7 && i.compare(i.size() - 6, 6, "000000") == 0) return "many";
    return "other";
  }
  return "other";
}

}  // namespace engine::fluent
