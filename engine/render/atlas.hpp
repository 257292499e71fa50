#pragma once
// Texture atlases: a picture cut into frames. A layout lists each frame's rectangle in pixels; a
// sprite that shows an atlas names the layout and the frame it shows.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/asset/handle.hpp"

namespace engine::render {

// A rectangle of whole pixels: min inclusive, max exclusive, y down from the picture's top.
struct URect {
  uint32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  uint32_t width() const { return max_x - min_x; }
  uint32_t height() const { return max_y - min_y; }
  bool operator==(const URect&) const = default;
};

struct TextureAtlasLayout {
  uint32_t width = 0;  // the picture's size in pixels
  uint32_t height = 0;
  std::vector<URect> textures;  // the frames, in order

  // A grid of `columns` × `rows` frames of `tile` pixels, `padding` pixels apart, the first one
  // `offset` pixels from the top-left corner, numbered row by row from the top-left.
  static TextureAtlasLayout from_grid(std::array<uint32_t, 2> tile, uint32_t columns, uint32_t rows,
                                      std::array<uint32_t, 2> padding, std::array<uint32_t, 2> offset,
                                      std::array<uint32_t, 2> picture);
  bool operator==(const TextureAtlasLayout&) const = default;
};

struct TextureAtlas {
  asset::Handle<TextureAtlasLayout> layout;
  uint32_t index = 0;  // a frame past the layout's end draws nothing
};

}  // namespace engine::render
