#pragma once
// Colours of the drawn world: red, green and blue in one of two colour spaces (sRGB as pictures
// and colour pickers give them, or linear light) and a linear alpha, each nominally 0..1.
//
// A colour keeps the space it was made in, so a tint changed later keeps its components; the
// renderer converts to sRGB bytes when it builds its vertices.

#include <array>
#include <cstdint>

namespace engine::render {

enum class ColorSpace : uint8_t { Srgb, Linear };

struct Color {
  ColorSpace space = ColorSpace::Srgb;
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  float alpha = 1.0f;

  static constexpr Color srgba(float r, float g, float b, float a) { return {ColorSpace::Srgb, r, g, b, a}; }
  static constexpr Color srgb(float r, float g, float b) { return {ColorSpace::Srgb, r, g, b, 1.0f}; }
  static constexpr Color linear_rgba(float r, float g, float b, float a) { return {ColorSpace::Linear, r, g, b, a}; }
  static constexpr Color white() { return srgb(1.0f, 1.0f, 1.0f); }
  static constexpr Color black() { return srgb(0.0f, 0.0f, 0.0f); }
  static constexpr Color transparent() { return srgba(0.0f, 0.0f, 0.0f, 0.0f); }

  constexpr Color with_alpha(float a) const { return {space, red, green, blue, a}; }

  // The same colour in sRGB (alpha unchanged).
  Color to_srgba() const;
  // Four bytes, sRGB with straight alpha, each component clamped to 0..1 and rounded; NaN gives 0.
  std::array<uint8_t, 4> to_srgba_bytes() const;

  bool operator==(const Color&) const = default;
};

float srgb_from_linear(float linear);
float linear_from_srgb(float srgb);

}  // namespace engine::render
