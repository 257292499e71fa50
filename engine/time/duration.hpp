#pragma once
// Durations as the game and the wire keep them: whole seconds plus nanoseconds below one second.
//
// Arithmetic saturates (a duration never wraps around or goes below zero). Float seconds convert
// exactly: the binary value of the float times 10^9, rounded to the nearest nanosecond (ties to
// even), so 0.1f is 100,000,001 ns and 2.7f is 2 s 700,000,048 ns. Inputs that cannot be a
// duration (negative, NaN, infinite, 2^64 s or more) give no value instead of a crash.
//
// The debug text is the compact unit form: "1.5s", "7.8125ms", "250µs", "0ns".

#include <bit>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/math/u128.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine {

struct Duration {
  uint64_t secs = 0;
  uint32_t nanos = 0;  // always < 1'000'000'000

  static constexpr uint32_t kNanosPerSec = 1'000'000'000;

  static constexpr Duration from_secs(uint64_t s) { return {s, 0}; }
  static constexpr Duration from_millis(uint64_t ms) {
    return {ms / 1000, static_cast<uint32_t>(ms % 1000) * 1'000'000u};
  }
  static constexpr Duration from_micros(uint64_t us) {
    return {us / 1'000'000, static_cast<uint32_t>(us % 1'000'000) * 1000u};
  }
  static constexpr Duration from_nanos(uint64_t ns) {
    return {ns / kNanosPerSec, static_cast<uint32_t>(ns % kNanosPerSec)};
  }
  // Saturates at max() when the count does not fit.
  static constexpr Duration from_nanos_u128(u128 ns) {
    u128 secs = ns / kNanosPerSec;
    if (secs > UINT64_MAX) return max();
    return {static_cast<uint64_t>(secs), static_cast<uint32_t>(ns % kNanosPerSec)};
  }
  static constexpr Duration zero() { return {}; }
  static constexpr Duration max() { return {UINT64_MAX, kNanosPerSec - 1}; }

  // Exact conversions from float seconds (see the top of this file); nullopt when the value is
  // negative (-0 is zero), NaN, infinite or too large.
  static constexpr std::optional<Duration> try_from_secs_f32(float secs);
  static constexpr std::optional<Duration> try_from_secs_f64(double secs);

  constexpr bool is_zero() const { return secs == 0 && nanos == 0; }
  constexpr uint64_t as_secs() const { return secs; }
  constexpr uint32_t subsec_nanos() const { return nanos; }
  constexpr uint32_t subsec_millis() const { return nanos / 1'000'000; }
  constexpr u128 as_nanos() const { return static_cast<u128>(secs) * kNanosPerSec + nanos; }
  constexpr u128 as_micros() const { return static_cast<u128>(secs) * 1'000'000 + nanos / 1000; }
  // Callers that keep milliseconds in 64 bits take the low 64 bits of this.
  constexpr u128 as_millis() const { return static_cast<u128>(secs) * 1000 + nanos / 1'000'000; }
  // Saturates at the largest u64 number of nanoseconds.
  constexpr uint64_t as_nanos_saturating() const {
    constexpr uint64_t max = UINT64_MAX;
    if (secs > (max - nanos) / kNanosPerSec) return max;
    return secs * kNanosPerSec + nanos;
  }
  // Whole seconds as f32 plus the nanoseconds as f32 divided by 10^9, each step in f32.
  constexpr float as_secs_f32() const {
    return static_cast<float>(secs) + static_cast<float>(nanos) / static_cast<float>(kNanosPerSec);
  }
  constexpr double as_secs_f64() const {
    return static_cast<double>(secs) + static_cast<double>(nanos) / static_cast<double>(kNanosPerSec);
  }

  friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
  friend constexpr bool operator==(const Duration&, const Duration&) = default;

  // Saturating arithmetic: the game never wraps a duration around.
  friend constexpr Duration operator+(Duration a, Duration b) {
    uint64_t secs = a.secs + b.secs;
    if (secs < a.secs) return max();
    uint32_t nanos = a.nanos + b.nanos;
    if (nanos >= kNanosPerSec) {
      nanos -= kNanosPerSec;
      if (secs == UINT64_MAX) return max();
      ++secs;
    }
    return {secs, nanos};
  }
  friend constexpr Duration operator-(Duration a, Duration b) {  // saturates at zero
    if (a <= b) return {};
    uint64_t secs = a.secs - b.secs;
    uint32_t nanos;
    if (a.nanos >= b.nanos) {
      nanos = a.nanos - b.nanos;
    } else {
      nanos = a.nanos + kNanosPerSec - b.nanos;
      --secs;
    }
    return {secs, nanos};
  }
  friend constexpr Duration operator*(Duration d, uint32_t n) {  // saturates at max()
    u128 nanos = d.as_nanos();
    if (n != 0 && nanos > max().as_nanos() / n) return max();
    return from_nanos_u128(nanos * n);
  }
  friend constexpr Duration operator*(uint32_t n, Duration d) { return d * n; }
  constexpr Duration& operator+=(Duration o) { return *this = *this + o; }
  constexpr Duration& operator-=(Duration o) { return *this = *this - o; }

  // On the wire: whole seconds, then nanoseconds.
  static constexpr std::string_view type_name = "Duration";
  static constexpr auto fields() {
    return std::tuple{reflect::field("secs", &Duration::secs), reflect::field("nanos", &Duration::nanos)};
  }
};

// "1.5s", "7.8125ms", "1µs", "0ns": the largest unit that keeps the whole part non-zero, with the
// fraction's trailing zeros dropped. The debug printer picks this up.
void debug_fmt(std::string& out, const Duration& d);

namespace duration_detail {

// Seconds = mantissa × 2^exp2, known to be below 2^64: nanoseconds rounded to nearest, ties to even.
constexpr Duration from_binary_secs(uint64_t mantissa, int exp2) {
  u128 scaled = static_cast<u128>(mantissa) * Duration::kNanosPerSec;  // < 2^83
  if (exp2 >= 0) return Duration::from_nanos_u128(scaled << exp2);
  int shift = -exp2;
  if (shift > 90) return {};  // below half a nanosecond, or exactly half of it (rounds to even 0)
  u128 whole = scaled >> shift;
  u128 rest = scaled & ((static_cast<u128>(1) << shift) - 1);
  u128 half = static_cast<u128>(1) << (shift - 1);
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  return Duration::from_nanos_u128(whole);
}

}  // namespace duration_detail

constexpr std::optional<Duration> Duration::try_from_secs_f32(float secs) {
  if (!(secs >= 0.0f) || !(secs < 18446744073709551616.0f)) return std::nullopt;  // NaN, < 0, ≥ 2^64, inf
  auto bits = std::bit_cast<uint32_t>(secs);
  uint32_t exponent = (bits >> 23) & 0xff;
  uint64_t fraction = bits & 0x7fffff;
  if (exponent == 0) return duration_detail::from_binary_secs(fraction, -149);
  return duration_detail::from_binary_secs(fraction | (uint64_t{1} << 23), static_cast<int>(exponent) - 150);
}

constexpr std::optional<Duration> Duration::try_from_secs_f64(double secs) {
  if (!(secs >= 0.0) || !(secs < 18446744073709551616.0)) return std::nullopt;
  auto bits = std::bit_cast<uint64_t>(secs);
  uint64_t exponent = (bits >> 52) & 0x7ff;
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0) return duration_detail::from_binary_secs(fraction, -1074);
  return duration_detail::from_binary_secs(fraction | (uint64_t{1} << 52), static_cast<int>(exponent) - 1075);
}

}  // namespace engine
