#pragma once
// Images: pictures decoded to RGBA8, loaded from PNG files ("player/A/idle.png") or made by a
// loader from a file another file names (a sprite sheet's picture). The renderer uploads each one
// to the GPU the first time something draws it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/load_context.hpp"

namespace engine::render {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // row by row from the top-left, four bytes a pixel, straight alpha

  // One opaque white pixel: what untextured shapes are drawn with.
  static Image white_pixel() { return Image{1, 1, {255, 255, 255, 255}}; }
};

// The largest side a picture may have; bigger ones are refused before they are decoded.
inline constexpr uint32_t kMaxImageSide = 16384;

// Decodes PNG bytes to RGBA8 (any PNG colour type and depth). Fails, naming why, on anything that
// is not a readable PNG or is larger than kMaxImageSide on a side.
asset::LoadResult<Image> decode_png(std::string_view bytes);

// Registers the Image asset and its loader for ".png" files (again: no change).
void register_image_loader(App& app);

}  // namespace engine::render
