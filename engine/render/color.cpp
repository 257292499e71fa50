/*
 * Converts colours between linear light and sRGB, and packs them into sRGB bytes. Only red, green
 * and blue go through the transfer curve; alpha is carried over as it is.
 */
#include "engine/render/color.hpp"

#include <cmath>

#include "engine/math/float.hpp"

namespace engine::render {

float srgb_from_linear(float linear) {
  // Catches NaN as well as zero and negatives, so pow never sees them.
  if (!(linear > 0.0f)) return 0.0f;
  if (linear <= 0.0031308f) return linear * 12.92f;
  return 1.055f * f32::pow(linear, 1.0f / 2.4f) - 0.055f;
}

float linear_from_srgb(float srgb) {
  if (!(srgb > 0.0f)) return 0.0f;
  if (srgb <= 0.04045f) return srgb / 12.92f;
  return f32::pow((srgb + 0.055f) / 1.055f, 2.4f);
}

Color Color::to_srgba() const {
  if (space == ColorSpace::Srgb) return *this;
  return srgba(srgb_from_linear(red), srgb_from_linear(green), srgb_from_linear(blue), alpha);
}

namespace {
uint8_t to_byte(float v) {
  // NaN has no integer value, and casting it would be undefined behaviour.
  if (v != v) return 0;
  const float clamped = clamp(v, 0.0f, 1.0f);
  // The clamp keeps the product within 0..255, so the cast fits: 0.2 gives 51.
  return static_cast<uint8_t>(f32::round(clamped * 255.0f));
}
}  // namespace

std::array<uint8_t, 4> Color::to_srgba_bytes() const {
  const Color s = to_srgba();
  return {to_byte(s.red), to_byte(s.green), to_byte(s.blue), to_byte(s.alpha)};
}

}  // namespace engine::render
