#pragma once
// Painted shapes as the geometry tests look at them: each shape of a frame's buffer as the box
// around its triangles, its depth and its colour; and a painter on a buffer of its own, starting
// from the client's base settings (white, filled, thickness 0.1, round ends).

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/render/painter.hpp"

namespace game::render::testing {

struct PaintedShape {
  float min_x = std::numeric_limits<float>::max(), max_x = -std::numeric_limits<float>::max();
  float min_y = std::numeric_limits<float>::max(), max_y = -std::numeric_limits<float>::max();
  float z = 0.0f;
  engine::render::Color color;

  float centre_x() const { return (min_x + max_x) / 2.0f; }
  float centre_y() const { return (min_y + max_y) / 2.0f; }
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
};

inline std::vector<PaintedShape> painted(const engine::render::ShapeBuffer& buffer) {
  std::vector<PaintedShape> out;
  for (const auto& shape : buffer.shapes) {
    PaintedShape s;
    s.z = shape.z;
    s.color = shape.color;
    for (uint32_t i = 0; i < shape.vertex_count; ++i) {
      const engine::Vec2& v = buffer.vertices[shape.first_vertex + i];
      s.min_x = std::min(s.min_x, v.x);
      s.max_x = std::max(s.max_x, v.x);
      s.min_y = std::min(s.min_y, v.y);
      s.max_y = std::max(s.max_y, v.y);
    }
    out.push_back(s);
  }
  return out;
}

struct Canvas {
  engine::render::ShapeConfig config;
  engine::render::ShapeBuffer buffer;
  engine::render::ShapePainter painter{config, buffer};
  std::vector<PaintedShape> shapes() const { return painted(buffer); }
};

}  // namespace game::render::testing
