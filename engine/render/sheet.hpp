#pragma once
// Sprite sheets: a RON description beside its picture, read into the picture and the atlas
// layout of its frames, which other assets address by label:
//
//   "player/A/idle.sheet.ron#texture"   the picture (Image)
//   "player/A/idle.sheet.ron#layout"    the frames (TextureAtlasLayout)
//
//   (
//       image: "idle.png",        // relative to the description's folder
//       tile_size: (48, 48),      // pixels of one frame
//       columns: 8,
//       rows: 4,
//       padding: (0, 0),          // optional, pixels between frames
//       offset: (0, 0),           // optional, pixels before the first frame
//   )
//
// Frames are numbered row by row from the top-left, starting at 0; the whole grid must lie
// inside the picture. The optional fields are written bare (or as Some(...)).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/app/app.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine::render {

struct SpriteSheetDescription {
  std::string image;
  std::array<uint32_t, 2> tile_size{};
  uint32_t columns = 0;
  uint32_t rows = 0;
  std::optional<std::array<uint32_t, 2>> padding;
  std::optional<std::array<uint32_t, 2>> offset;

  static constexpr std::string_view type_name = "SpriteSheetDescription";
  static constexpr auto fields() {
    namespace r = reflect;
    return std::tuple{r::field("image", &SpriteSheetDescription::image),
                      r::field("tile_size", &SpriteSheetDescription::tile_size),
                      r::field("columns", &SpriteSheetDescription::columns),
                      r::field("rows", &SpriteSheetDescription::rows),
                      r::field("padding", &SpriteSheetDescription::padding),
                      r::field("offset", &SpriteSheetDescription::offset)};
  }
};

// The main asset of a sheet file: where its picture came from and how many frames it has.
struct SpriteSheet {
  std::string image_path;  // relative to the asset root
  uint32_t frames = 0;
};

// The most frames one sheet may describe.
inline constexpr uint32_t kMaxSheetFrames = 65536;

// The loader of "*.sheet.ron": reads the description, then the picture it names, and adds the
// labelled "texture" and "layout". Errors name the file's fault ("tile_size must not be 0",
// "the grid of 8 x 4 frames of 48 x 48 pixels needs 384 x 192 pixels; the picture is 256 x 192").
asset::LoadResult<SpriteSheet> load_sprite_sheet(std::string_view bytes, asset::LoadContext& context);

// The texture-atlas loader's plugin: registers the image, layout and sheet assets with their
// loaders (PNG files, sheet descriptions). Adding it twice is an error; check first.
struct SpriteSheetPlugin {
  void build(App& app);
};

}  // namespace engine::render
