#pragma once
// A flat painter for magic: glowing balls, shards, stars, rings, sparks and trails, on frames
// whose middle is the spell's position. A frame is painted in two layers: the glow (soft, see-
// through, never outlined) and the body (solid, given the one-pixel dark outline), which lies over
// the glow; sparks may go on top of both.

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/image/image.hpp"
#include "tools/palette/palette.hpp"

namespace tools::sprites {

using image::Image;
using palette::Ramp;
using palette::Rgba;

// Deterministic noise in [0, 1) from three integers.
float noise(int a, int b, int c);

class Effect {
 public:
  Effect(int width, int height);

  float cx() const { return static_cast<float>(width_) / 2.0f; }
  float cy() const { return static_cast<float>(height_) / 2.0f; }

  // --- the glow layer (see-through)
  // A round glow fading out from `colour` at its middle to nothing at radius r.
  void glow(float x, float y, float r, Rgba colour);
  // A soft elliptic glow, long along angle `degrees`.
  void glow_ellipse(float x, float y, float rx, float ry, double degrees, Rgba colour);
  // A soft ring; `squash` < 1 flattens it into an ellipse lying on the ground.
  void glow_ring(float x, float y, float r, float width, Rgba colour, float squash = 1.0f);

  // --- the body layer (solid, outlined)
  // A ball lit from the top left in the ramp's three tones, with a shine.
  void ball(float x, float y, float r, const Ramp& ramp, Rgba shine = palette::kWhite);
  void disc(float x, float y, float r, Rgba colour);
  void ellipse(float x, float y, float rx, float ry, double degrees, Rgba colour);
  void ring(float x, float y, float r, float width, Rgba colour);
  // An ellipse's outline `width` pixels thick, long along angle `degrees`.
  void ellipse_ring(float x, float y, float rx, float ry, double degrees, float width, Rgba colour);
  // A filled polygon (points in pixels).
  void polygon(const std::vector<std::pair<float, float>>& points, Rgba colour);
  // A five-pointed star.
  void star(float x, float y, float r, double degrees, Rgba colour);
  void line(float x0, float y0, float x1, float y1, Rgba colour);
  // Any shape: colour_at(x, y) of every pixel centre in the box, on the body layer.
  void custom(float x0, float y0, float x1, float y1, const std::function<Rgba(float, float)>& colour_at);

  // --- on top of everything, not outlined
  void spark(float x, float y, int size, Rgba colour);  // a plus-shaped twinkle
  void dot(float x, float y, Rgba colour);

  // The frame: glow, then the outlined body, then the sparks. The body's outline uses `outline`.
  Image finish(Rgba outline = palette::kOutline) const;

 private:
  void fill(Image& layer, float x0, float y0, float x1, float y1, auto&& colour_at);
  int width_, height_;
  Image glow_, body_, top_;
};

}  // namespace tools::sprites
