#pragma once
// Font files as assets: the bytes of a TrueType file, loaded from files ending in ".ttf".

#include <cstdint>
#include <vector>

#include "engine/app/app.hpp"

namespace engine::gui {

struct FontAsset {
  std::vector<uint8_t> bytes;
};

// Registers the asset type and its loader (needs engine::asset::AssetPlugin).
void register_font_asset(App& app);

}  // namespace engine::gui
