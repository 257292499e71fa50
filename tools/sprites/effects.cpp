/*
 * Paints shapes into three images of one size and stacks them into a frame. Each area shape hands
 * fill a bounding box and a function that gives the colour at a point; fill clips the box, samples
 * pixel centres and blends what has positive alpha. Soft shapes go to the glow image, solid ones
 * to the body image and sparks to the top image, so call order matters only within a layer. finish
 * works on copies, so it may be called at any point and painting may go on afterwards.
 */
#include "tools/sprites/effects.hpp"

#include <algorithm>
#include <cmath>

#include "tools/sprites/geometry.hpp"

namespace tools::sprites {

namespace {

// Unsigned arithmetic wraps, so the result is the same on every machine. The + 1 on c matters:
// without it (0, 0, 0) would start from h = 0, and the shifts and multiplications below would keep
// it at 0.
uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ (c + 1) * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

// The factor is clamped, so callers may pass more than 1 to get a fully coloured core, or less
// than 0 to get nothing. The product is cut down to a whole number, not rounded.
Rgba scaled_alpha(Rgba c, float f) {
  c.a = static_cast<int>(static_cast<float>(c.a) * std::clamp(f, 0.0f, 1.0f));
  return c;
}

}  // namespace

// Only the top 24 bits are kept, which a float holds exactly. The largest result is
// 16777215/16777216, so 1.0 is never reached. Negative arguments wrap to large unsigned values and
// are fine.
float noise(int a, int b, int c) {
  return static_cast<float>(hash3(static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)) >> 8) *
         (1.0f / 16777216.0f);
}

Effect::Effect(int width, int height)
    : width_(width), height_(height), glow_(width, height), body_(width, height), top_(width, height) {}

// The box is rounded outwards and both ends are included: x from 2.3 to 5.1 visits columns 2 to 6.
// So colour_at must itself reject points outside the shape. Clipping to the frame lets shapes hang
// over its edge.
void Effect::fill(Image& layer, float x0, float y0, float x1, float y1, auto&& colour_at) {
  const int ix0 = std::max(0, static_cast<int>(std::floor(x0))), iy0 = std::max(0, static_cast<int>(std::floor(y0)));
  const int ix1 = std::min(width_ - 1, static_cast<int>(std::ceil(x1))), iy1 = std::min(height_ - 1, static_cast<int>(std::ceil(y1)));
  for (int y = iy0; y <= iy1; ++y) {
    for (int x = ix0; x <= ix1; ++x) {
      const Rgba c = colour_at(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      if (c.a > 0) layer.blend(x, y, c);
    }
  }
}

void Effect::glow(float x, float y, float r, Rgba colour) {
  fill(glow_, x - r, y - r, x + r, y + r, [&](float px, float py) {
    const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y)) / r;
    if (d >= 1.0f) return palette::kClear;
    // The squared falloff times 1.4 stays above 1 up to d of about 0.15, which gives a small
    // full-strength core; at d = 0.5 it is down to 0.35.
    return scaled_alpha(colour, (1.0f - d) * (1.0f - d) * 1.4f);
  });
}

void Effect::glow_ellipse(float x, float y, float rx, float ry, double degrees, Rgba colour) {
  const auto c = static_cast<float>(cos_deg(degrees)), s = static_cast<float>(sin_deg(degrees));
  // The longer radius in both directions covers the ellipse at whatever angle it is turned.
  const float reach = std::max(rx, ry);
  fill(glow_, x - reach, y - reach, x + reach, y + reach, [&](float px, float py) {
    const float dx = px - x, dy = py - y;
    // Turns the offset into the ellipse's own axes and divides by the radii, so that the rim lies
    // at distance 1. As y grows downwards, positive degrees turn the shape clockwise on the
    // screen.
    const float u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
    const float d = std::sqrt(u * u + v * v);
    if (d >= 1.0f) return palette::kClear;
    return scaled_alpha(colour, (1.0f - d) * 1.3f);
  });
}

void Effect::glow_ring(float x, float y, float r, float width, Rgba colour, float squash) {
  fill(glow_, x - r - width, y - r - width, x + r + width, y + r + width, [&](float px, float py) {
    // With squash 0.5 a point 5 pixels below the middle counts as 10 below. The box in fill is
    // sized for a squash of at most 1; a larger one would be cut off at top and bottom.
    const float dy = (py - y) / squash;
    // The glow reaches a full `width` to either side of r, while the solid ring takes half of it
    // per side.
    const float d = std::fabs(std::sqrt((px - x) * (px - x) + dy * dy) - r) / width;
    if (d >= 1.0f) return palette::kClear;
    return scaled_alpha(colour, 1.0f - d);
  });
}

void Effect::ball(float x, float y, float r, const Ramp& ramp, Rgba shine) {
  fill(body_, x - r, y - r, x + r, y + r, [&](float px, float py) {
    const float dx = (px - x) / r, dy = (py - y) / r;
    const float d2 = dx * dx + dy * dy;
    // Must come before the square root below, which needs d2 to be at most 1.
    if (d2 > 1.0f) return palette::kClear;
    const float lit = -(dx + dy) * 0.7071f + std::sqrt(1.0f - d2) * 0.5f;  // light from the top left, towards us
    // The d2 limit keeps the shine off the rim, where a band of the light tone remains. Halfway
    // along, at 0.6 r towards the top left, lit is 0.6 + 0.8 × 0.5 = 1.0 and d2 is 0.36, so the
    // pixel shines; the middle has lit 0.5 and gets the mid tone.
    if (lit > 0.95f && d2 < 0.45f) return shine;
    if (lit > 0.55f) return ramp.light;
    if (lit > -0.05f) return ramp.mid;
    return ramp.dark;
  });
}

void Effect::disc(float x, float y, float r, Rgba colour) {
  fill(body_, x - r, y - r, x + r, y + r, [&](float px, float py) {
    return (px - x) * (px - x) + (py - y) * (py - y) <= r * r ? colour : palette::kClear;
  });
}

void Effect::ellipse(float x, float y, float rx, float ry, double degrees, Rgba colour) {
  const auto c = static_cast<float>(cos_deg(degrees)), s = static_cast<float>(sin_deg(degrees));
  const float reach = std::max(rx, ry);
  fill(body_, x - reach, y - reach, x + reach, y + reach, [&](float px, float py) {
    const float dx = px - x, dy = py - y;
    const float u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
    return u * u + v * v <= 1.0f ? colour : palette::kClear;
  });
}

void Effect::ellipse_ring(float x, float y, float rx, float ry, double degrees, float width, Rgba colour) {
  const auto c = static_cast<float>(cos_deg(degrees)), s = static_cast<float>(sin_deg(degrees));
  const float reach = std::max(rx, ry) + width;
  fill(body_, x - reach, y - reach, x + reach, y + reach, [&](float px, float py) {
    const float dx = px - x, dy = py - y;
    const float u = dx * c + dy * s, v = -dx * s + dy * c;
    const float outer = (u * u) / (rx * rx) + (v * v) / (ry * ry);
    // The ring grows inwards from rx and ry: rx 6 and width 2 leave a hole of radius 4. The floor
    // of 0.5 keeps the division below valid when width reaches a radius.
    const float irx = std::max(rx - width, 0.5f), iry = std::max(ry - width, 0.5f);
    const float inner = (u * u) / (irx * irx) + (v * v) / (iry * iry);
    return outer <= 1.0f && inner > 1.0f ? colour : palette::kClear;
  });
}

void Effect::ring(float x, float y, float r, float width, Rgba colour) {
  fill(body_, x - r - width, y - r - width, x + r + width, y + r + width, [&](float px, float py) {
    const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
    return std::fabs(d - r) <= width / 2.0f ? colour : palette::kClear;
  });
}

void Effect::polygon(const std::vector<std::pair<float, float>>& points, Rgba colour) {
  // The box starts inside out, so an empty list leaves nothing to visit and points.size() - 1 is
  // never evaluated.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (auto [px, py] : points) {
    x0 = std::min(x0, px);
    y0 = std::min(y0, py);
    x1 = std::max(x1, px);
    y1 = std::max(y1, py);
  }
  fill(body_, x0, y0, x1, y1, [&](float px, float py) {
    bool inside = false;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const auto [xi, yi] = points[i];
      const auto [xj, yj] = points[j];
      // Even-odd rule: each edge crossed by a ray to the right flips `inside`, so areas covered
      // twice become holes. The first test skips horizontal edges, which would divide by zero.
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside ? colour : palette::kClear;
  });
}

void Effect::star(float x, float y, float r, double degrees, Rgba colour) {
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 10; ++i) {
    // Ten corners 36° apart, outer and inner in turn; the −90 puts the first tip straight up when
    // degrees is 0.
    const double a = degrees - 90.0 + 36.0 * i;
    const float radius = i % 2 == 0 ? r : r * 0.45f;
    points.emplace_back(x + radius * static_cast<float>(cos_deg(a)), y + radius * static_cast<float>(sin_deg(a)));
  }
  polygon(points, colour);
}

void Effect::line(float x0, float y0, float x1, float y1, Rgba colour) {
  // Two samples per pixel of the longer axis leave no gaps. At least one step is needed, or a line
  // of no length would divide 0 by 0.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) * 2.0f)));
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    const int px = static_cast<int>(std::floor(lerp(x0, x1, t))), py = static_cast<int>(std::floor(lerp(y0, y1, t)));
    // Replaces weaker pixels instead of blending, so pixels sampled twice don't build up, and a
    // line never covers body pixels of equal or higher alpha that were painted before it.
    if (body_.get(px, py).a < colour.a) body_.set(px, py, colour);
  }
}

void Effect::custom(float x0, float y0, float x1, float y1, const std::function<Rgba(float, float)>& colour_at) {
  fill(body_, x0, y0, x1, y1, colour_at);
}

void Effect::spark(float x, float y, int size, Rgba colour) {
  const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
  top_.blend(px, py, colour);
  for (int k = 1; k <= size; ++k) {
    // The arms fade to 0.65 and 0.30 of the alpha; from the third pixel on the factor is clamped
    // to 0.
    const Rgba arm = scaled_alpha(colour, 1.0f - 0.35f * static_cast<float>(k));
    top_.blend(px + k, py, arm);
    top_.blend(px - k, py, arm);
    top_.blend(px, py + k, arm);
    top_.blend(px, py - k, arm);
  }
}

void Effect::dot(float x, float y, Rgba colour) {
  top_.blend(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), colour);
}

Image Effect::finish(Rgba outline) const {
  Image out = glow_;
  Image body = body_;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Alpha 128 and up counts as solid. Neighbours are read from body_ while the outline goes
      // into the copy; reading the copy would make outline pixels count as body and spread. Only
      // the four direct neighbours count, so diagonal corners stay open.
      if (body_.get(x, y).a >= 128) continue;
      const bool edge = body_.get(x + 1, y).a >= 128 || body_.get(x - 1, y).a >= 128 || body_.get(x, y + 1).a >= 128 ||
                        body_.get(x, y - 1).a >= 128;
      if (edge) body.set(x, y, outline);
    }
  }
  image::overlay(out, body, 0, 0);
  image::overlay(out, top_, 0, 0);
  return out;
}

}  // namespace tools::sprites
