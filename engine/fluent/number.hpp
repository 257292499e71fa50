#pragma once
// Numbers as the texts show them: rounded half away from zero to at most three decimals (or as the
// options say), with the decimal and grouping marks of the language, and the plural category that
// a select expression compares against its variant keys. English and Spanish are known; Spanish
// groups thousands only from five digits on, except in Argentina. Other languages are written the
// English way and know only the category "other".

#include "engine/fluent/language.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::fluent {

struct NumberOptions {
  enum class Grouping : uint8_t { Auto, Always, Min2, Off };
  Grouping grouping = Grouping::Auto;
  std::optional<uint32_t> minimum_integer_digits;   // 1 to 21
  std::optional<uint32_t> minimum_fraction_digits;  // 0 to 100
  std::optional<uint32_t> maximum_fraction_digits;  // 0 to 100

  bool operator==(const NumberOptions&) const = default;
};

// The number rounded and padded as the options say, without grouping or sign.
struct Decimal {
  bool negative = false;
  std::string integer;   // at least one digit
  std::string fraction;  // may be empty
};

// Empty when the options contradict each other (more minimum than maximum fraction digits, or a
// value out of range); NaN and the infinities are never given here.
std::optional<Decimal> to_decimal(double value, const NumberOptions& options);

// The text of a number in a language. Options that contradict each other give the plain shortest
// form of the number.
std::string format_number(double value, const NumberOptions& options, const LanguageIdentifier& language);

// How a number reads with no formatting at all: the shortest text that reads back as the same
// value ("27015", "2.5", "1e+21").
std::string plain_number(double value);

// "zero", "one", "two", "few", "many" or "other".
std::string_view plural_category(double value, const NumberOptions& options, const LanguageIdentifier& language);

}  // namespace engine::fluent
