#pragma once
// Durations as the game and the wire keep them: whole seconds plus nanoseconds below one second.

#include <compare>
#include <cstdint>

namespace engine {

struct Duration {
  uint64_t secs = 0;
  uint32_t nanos = 0;  // always < 1'000'000'000

  static constexpr uint32_t kNanosPerSec = 1'000'000'000;

  static constexpr Duration from_secs(uint64_t s) { return {s, 0}; }
  static constexpr Duration from_millis(uint64_t ms) {
    return {ms / 1000, static_cast<uint32_t>(ms % 1000) * 1'000'000u};
  }
  static constexpr Duration from_nanos(uint64_t ns) {
    return {ns / kNanosPerSec, static_cast<uint32_t>(ns % kNanosPerSec)};
  }
  static constexpr Duration zero() { return {}; }

  constexpr bool is_zero() const { return secs == 0 && nanos == 0; }
  // Saturates at the largest u64 number of nanoseconds.
  constexpr uint64_t as_nanos_saturating() const {
    constexpr uint64_t max = UINT64_MAX;
    if (secs > (max - nanos) / kNanosPerSec) return max;
    return secs * kNanosPerSec + nanos;
  }

  friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
  friend constexpr bool operator==(const Duration&, const Duration&) = default;

  // Saturating arithmetic: the game never wraps a duration around.
  friend constexpr Duration operator+(Duration a, Duration b) {
    uint64_t secs = a.secs + b.secs;
    if (secs < a.secs) return {UINT64_MAX, kNanosPerSec - 1};
    uint32_t nanos = a.nanos + b.nanos;
    if (nanos >= kNanosPerSec) {
      nanos -= kNanosPerSec;
      if (secs == UINT64_MAX) return {UINT64_MAX, kNanosPerSec - 1};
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
  constexpr Duration& operator+=(Duration o) { return *this = *this + o; }
  constexpr Duration& operator-=(Duration o) { return *this = *this - o; }
};

}  // namespace engine
