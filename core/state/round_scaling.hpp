#pragma once
// How much stronger the monsters of a round are: pools, three stats and experience grow by 0.15
// per round, computed in f32 exactly as written.

#include <cmath>
#include <cstdint>

namespace mechanics_core::state {

// (round − 1) × 0.15 + 1.0. Rounds count from 1; a round number of 0 is read as the first round.
constexpr float monster_scaling_factor(uint32_t round) {
  const uint32_t rounds_before = round == 0 ? 0 : round - 1;
  return static_cast<float>(rounds_before) * 0.15f + 1.0f;
}

// A whole number of f32 value, rounded half away from zero, saturated into u32 (NaN gives 0).
inline uint32_t saturating_u32(float value) {
  const float rounded = std::round(value);
  if (!(rounded > 0.0f)) return 0;
  if (rounded >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(rounded);
}

// One scaled value: v as f32, times the factor, rounded. Values above 2^24 lose precision in the
// conversion to f32 (16,777,217 becomes 16,777,216).
inline uint32_t scale_monster_value(uint32_t value, float factor) {
  return saturating_u32(static_cast<float>(value) * factor);
}

// The "% stronger than base" of a factor: (factor − 1) × 100, rounded.
inline uint32_t stronger_percent(float factor) { return saturating_u32((factor - 1.0f) * 100.0f); }

}  // namespace mechanics_core::state
