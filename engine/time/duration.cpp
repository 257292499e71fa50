/*
 * Turns a Duration into its compact debug text. debug_fmt chooses the unit and splits the value
 * into a whole part and a remainder, and write_decimal appends both to the caller's string.
 */
#include "engine/time/duration.hpp"

#include <fmt/format.h>

#include <iterator>

namespace engine {
namespace {

// integer, then the fraction's digits (most significant digit = fraction / divisor) without
// trailing zeros, then the unit.
void write_decimal(std::string& out, uint64_t integer, uint32_t fraction, uint32_t divisor, std::string_view unit) {
  fmt::format_to(std::back_inserter(out), "{}", integer);
  if (fraction > 0) {
    out += '.';
    // 812,500 with divisor 100,000 gives 8, 1, 2, 5 and then a zero remainder, which ends the loop
    // before any trailing zeros.
    while (fraction > 0 && divisor > 0) {
      out += static_cast<char>('0' + fraction / divisor);
      fraction %= divisor;
      divisor /= 10;
    }
  }
  out += unit;
}

}  // namespace

void debug_fmt(std::string& out, const Duration& d) {
  if (d.secs > 0) {
    write_decimal(out, d.secs, d.nanos, 100'000'000, "s");
  } else if (d.nanos >= 1'000'000) {
    write_decimal(out, d.nanos / 1'000'000, d.nanos % 1'000'000, 100'000, "ms");
  } else if (d.nanos >= 1'000) {
    write_decimal(out, d.nanos / 1'000, d.nanos % 1'000, 100, "µs");
  } else {
    write_decimal(out, d.nanos, 0, 0, "ns");
  }
}

}  // namespace engine
