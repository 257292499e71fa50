#pragma once
// From Tiled's frame (pixels from the map's top-left corner, y down) to the world's (world units,
// y up, each map centred on its world offset). Every step is the single f32 operation it reads as.

#include "engine/math/vec.hpp"

#include <cstdint>

namespace mechanics_core::map {

// World units per Tiled pixel.
inline constexpr float kTiledScale = 1.85f;

// The world offset of a map placed at (x, y) whole Tiled pixels in the world file.
constexpr engine::Vec2 world_offset(int32_t x, int32_t y) {
  return {static_cast<float>(x) * kTiledScale, -static_cast<float>(y) * kTiledScale};
}

// One map's placement: its size in world units and its world offset (its centre).
struct MapFrame {
  float width = 0.0f;
  float height = 0.0f;
  engine::Vec2 offset;

  static constexpr MapFrame of_tiles(uint32_t width_tiles, uint32_t height_tiles, uint32_t tile_width,
                                     uint32_t tile_height, engine::Vec2 offset) {
    float w = static_cast<float>(uint64_t{width_tiles} * tile_width);
    float h = static_cast<float>(uint64_t{height_tiles} * tile_height);
    return {w * kTiledScale, h * kTiledScale, offset};
  }

  constexpr float min_x() const { return offset.x - width * 0.5f; }
  constexpr float min_y() const { return offset.y - height * 0.5f; }

  // A point object at (x, y) Tiled pixels.
  constexpr engine::Vec2 point(float x, float y) const {
    return {x * kTiledScale - width / 2.0f + offset.x, height / 2.0f - y * kTiledScale + offset.y};
  }
  // The centre of a rectangle or ellipse object whose top-left corner is (x, y), w × h pixels.
  constexpr engine::Vec2 centre(float x, float y, float w, float h) const {
    engine::Vec2 s = size(w, h);
    return {x * kTiledScale + s.x / 2.0f - width / 2.0f + offset.x, height / 2.0f - (y * kTiledScale + s.y / 2.0f) + offset.y};
  }
  // The world size of a w × h pixel object.
  static constexpr engine::Vec2 size(float w, float h) { return {w * kTiledScale, h * kTiledScale}; }
  // An arrival point given in pixels from the map's centre, y down.
  constexpr engine::Vec2 from_centre(float x, float y) const {
    return {offset.x + x * kTiledScale, offset.y - y * kTiledScale};
  }
};

}  // namespace mechanics_core::map
