/*
 * Turns a sprite sheet description into three assets: the sheet itself, its picture under the
 * label "texture" and its frame layout under "layout". The loader checks the description first,
 * then reads and decodes the picture, then checks that the grid fits it. The labelled assets are
 * added only after the last check, so a failed load adds neither.
 */
#include "engine/render/sheet.hpp"

#include <fmt/format.h>

#include <variant>

#include "engine/asset/plugin.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/image.hpp"
#include "engine/ron/ron.hpp"

namespace engine::render {

namespace {

// Keeps the trailing slash so that a file name can be appended directly: "player/A/idle.sheet.ron"
// gives "player/A/". A path without a slash gives an empty folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

asset::LoadResult<SpriteSheet> load_sprite_sheet(std::string_view bytes, asset::LoadContext& context) {
  // The optional fields are written bare, "padding: (1, 1)", as if the file enabled implicit_some.
  auto document = ron::parse(bytes);
  if (!document) return asset::LoadError{document.error().to_string()};
  ron::Extensions extensions = document->extensions;
  extensions.implicit_some = true;
  auto parsed = ron::from_value<SpriteSheetDescription>(document->value, extensions);
  if (!parsed) return asset::LoadError{parsed.error().to_string()};
  const SpriteSheetDescription& d = *parsed;
  if (d.image.empty()) return asset::LoadError{"image must name the sheet's picture"};
  if (d.tile_size[0] == 0 || d.tile_size[1] == 0) return asset::LoadError{"tile_size must not be 0"};
  if (d.columns == 0 || d.rows == 0) return asset::LoadError{"columns and rows must not be 0"};
  // One factor is widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass
  // the limit.
  if (uint64_t{d.columns} * d.rows > kMaxSheetFrames) {
    return asset::LoadError{fmt::format("{} x {} frames are more than the {} a sheet may have", d.columns, d.rows,
                                        kMaxSheetFrames)};
  }
  const std::array<uint32_t, 2> padding = d.padding.value_or(std::array<uint32_t, 2>{0, 0});
  const std::array<uint32_t, 2> offset = d.offset.value_or(std::array<uint32_t, 2>{0, 0});

  const std::string image_path = folder_of(context.path()) + d.image;
  auto read = context.read(image_path);
  if (auto* error = std::get_if<asset::LoadError>(&read)) return asset::LoadError{"image: " + error->reason};
  auto decoded = decode_png(std::get<std::string>(read));
  if (auto* error = std::get_if<asset::LoadError>(&decoded)) {
    return asset::LoadError{fmt::format("image {}: {}", d.image, error->reason)};
  }
  Image image = std::get<Image>(std::move(decoded));

  // The grid's extent, in 64 bits: nothing a file says can overflow it.
  const uint64_t need_w = uint64_t{offset[0]} + uint64_t{d.columns} * d.tile_size[0] + uint64_t{d.columns - 1} * padding[0];
  const uint64_t need_h = uint64_t{offset[1]} + uint64_t{d.rows} * d.tile_size[1] + uint64_t{d.rows - 1} * padding[1];
  if (need_w > image.width || need_h > image.height) {
    return asset::LoadError{fmt::format(
        "the grid of {} x {} frames of {} x {} pixels needs {} x {} pixels; the picture is {} x {}", d.columns, d.rows,
        d.tile_size[0], d.tile_size[1], need_w, need_h, image.width, image.height)};
  }
  // The layout takes the picture's size, so it is built before the image is moved into its
  // labelled asset below.
  TextureAtlasLayout layout =
      TextureAtlasLayout::from_grid(d.tile_size, d.columns, d.rows, padding, offset, {image.width, image.height});
  SpriteSheet sheet{image_path, d.columns * d.rows};
  context.add_labeled("texture", std::move(image));
  context.add_labeled("layout", std::move(layout));
  return sheet;
}

void SpriteSheetPlugin::build(App& app) {
  register_image_loader(app);
  asset::init_asset<TextureAtlasLayout>(app);
  asset::register_loader<SpriteSheet>(app, {"sheet.ron"}, load_sprite_sheet);
}

}  // namespace engine::render
