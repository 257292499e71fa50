#pragma once
// How much stronger the monsters of a round are: pools, three stats and experience grow by 0.15
// per round, computed in f32 exactly as written.

#include <cstdint>

#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::state {

// (round − 1) × 0.15 + 1.0. Rounds count from 1; a round number of 0 is read as the first round.
constexpr float monster_scaling_factor(uint32_t round) {
  return engine::to_f32(engine::saturating_sub(round, 1u)) * 0.15f + 1.0f;
}

// The nearest whole number (halves away from zero), saturated into u32.
inline uint32_t rounded_u32(float value) { return engine::saturating_cast<uint32_t>(engine::f32::round(value)); }

// One scaled value: v as f32, times the factor, rounded. Values above 2^24 lose precision in the
// conversion to f32 (16,777,217 becomes 16,777,216).
inline uint32_t scale_monster_value(uint32_t value, float factor) {
  return rounded_u32(engine::to_f32(value) * factor);
}

// The "% stronger than base" of a factor: (factor − 1) × 100, rounded.
inline uint32_t stronger_percent(float factor) { return rounded_u32((factor - 1.0f) * 100.0f); }

}  // namespace mechanics_core::state
