#pragma once
// Integer rules of the game's arithmetic.
//
// - saturating_cast<I>(f): float → integer truncating toward zero; NaN gives 0, values below the
//   range give I's minimum, values above it I's maximum. A plain cast is undefined there, so game
//   code never casts a float that can be out of range: saturating_cast<uint32_t>(5e9f) = 4294967295.
// - saturating_add/sub/mul stop at the type's bounds (stats, pools); wrapping_add/sub/mul wrap
//   modulo 2^n, for the few computations that are meant to wrap (and for signed types, where a
//   plain overflowing operation is undefined).
// - to_f32(i): an integer to the nearest f32 (16,777,217 → 16,777,216; ties to even).

#include <concepts>
#include <limits>
#include <type_traits>

namespace engine {

template <std::integral I, class F>
  requires std::same_as<F, float> || std::same_as<F, double>
constexpr I saturating_cast(F value) {
  using limits = std::numeric_limits<I>;
  // 2^digits is the first value above the range; the minimum (0 or -2^digits) is exact in F.
  constexpr F above = [] {
    F p = 1;
    for (int i = 0; i < limits::digits; ++i) p *= 2;
    return p;
  }();
  constexpr F lowest = static_cast<F>(limits::min());
  if (value != value) return 0;
  if (value <= lowest) return limits::min();
  if (value >= above) return limits::max();
  return static_cast<I>(value);
}

template <std::integral T>
constexpr T saturating_add(T a, T b) {
  T r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <std::integral T>
constexpr T saturating_sub(T a, T b) {
  T r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

template <std::integral T>
constexpr T saturating_mul(T a, T b) {
  T r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

template <std::integral T>
constexpr T wrapping_add(T a, T b) {
  T r;
  __builtin_add_overflow(a, b, &r);
  return r;
}

template <std::integral T>
constexpr T wrapping_sub(T a, T b) {
  T r;
  __builtin_sub_overflow(a, b, &r);
  return r;
}

template <std::integral T>
constexpr T wrapping_mul(T a, T b) {
  T r;
  __builtin_mul_overflow(a, b, &r);
  return r;
}

template <std::integral I>
constexpr float to_f32(I value) {
  return static_cast<float>(value);
}

}  // namespace engine
