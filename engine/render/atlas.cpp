/*
 * Cuts a picture into a regular grid of frame rectangles, stored row by row so that a frame's
 * index is row * columns + column.
 */
#include "engine/render/atlas.hpp"

namespace engine::render {

TextureAtlasLayout TextureAtlasLayout::from_grid(std::array<uint32_t, 2> tile, uint32_t columns, uint32_t rows,
                                                 std::array<uint32_t, 2> padding, std::array<uint32_t, 2> offset,
                                                 std::array<uint32_t, 2> picture) {
  TextureAtlasLayout layout;
  layout.width = picture[0];
  layout.height = picture[1];
  layout.textures.reserve(std::size_t{columns} * rows);
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t column = 0; column < columns; ++column) {
      // With offset 1, tile 16 and padding 2, column 2 starts at 1 + 2 * 18 = 37 and ends before
      // 53.
      const uint32_t x = offset[0] + column * (tile[0] + padding[0]);
      const uint32_t y = offset[1] + row * (tile[1] + padding[1]);
      layout.textures.push_back(URect{x, y, x + tile[0], y + tile[1]});
    }
  }
  return layout;
}

}  // namespace engine::render
