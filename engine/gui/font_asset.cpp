/*
 * Registers a loader for ttf files that copies their bytes unparsed into a FontAsset and turns
 * away files shorter than 12 bytes.
 */
#include "engine/gui/font_asset.hpp"

#include "engine/asset/plugin.hpp"

namespace engine::gui {

void register_font_asset(App& app) {
  asset::register_loader<FontAsset>(app, {"ttf"}, [](std::string_view bytes, asset::LoadContext&) -> asset::LoadResult<FontAsset> {
    if (bytes.size() < 12) return asset::LoadError{"not a TrueType font: the file is too short"};
    return FontAsset{std::vector<uint8_t>(bytes.begin(), bytes.end())};
  });
}

}  // namespace engine::gui
