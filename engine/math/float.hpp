#pragma once
// Float rules of the game's arithmetic.
//
// - f32 stays f32: the f32 functions below are the C library's float versions (sinf, atan2f, ...),
//   so no call quietly widens to double. Widen only where a computation says so.
// - min and max ignore NaN: min(NaN, 1) = 1. clamp(v, lo, hi) is max(lo, min(hi, v)), so crossed
//   bounds never fault (the result is lo) and a NaN v gives max(lo, hi).
// - The build never contracts a * b + c into a fused multiply-add (-ffp-contract=off).

#include <cmath>
#include <concepts>

namespace engine {

template <class T>
  requires std::same_as<T, float> || std::same_as<T, double>
constexpr T min(T a, T b) {
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}

template <class T>
  requires std::same_as<T, float> || std::same_as<T, double>
constexpr T max(T a, T b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? b : a;
}

template <class T>
  requires std::same_as<T, float> || std::same_as<T, double>
constexpr T clamp(T v, T lo, T hi) {
  return max(lo, min(hi, v));
}

namespace f32 {

inline float sin(float x) { return ::sinf(x); }
inline float cos(float x) { return ::cosf(x); }
inline float atan2(float y, float x) { return ::atan2f(y, x); }
inline float pow(float base, float exponent) { return ::powf(base, exponent); }
inline float log10(float x) { return ::log10f(x); }
inline float sqrt(float x) { return ::sqrtf(x); }
inline float abs(float x) { return ::fabsf(x); }
inline float floor(float x) { return ::floorf(x); }
inline float ceil(float x) { return ::ceilf(x); }
inline float trunc(float x) { return ::truncf(x); }
// To the nearest whole number, halves away from zero: 2.5 → 3, -2.5 → -3.
inline float round(float x) { return ::roundf(x); }

}  // namespace f32
}  // namespace engine
