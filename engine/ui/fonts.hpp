#pragma once
// The overlay's fonts: every font asset a text names, baked at every pixel size it is drawn at,
// in one glyph atlas of the overlay's own (beside the GUI's), so that texts stay sharp at any
// size and camera zoom.
//
// A size asked for that is not baked yet is baked before the next frame (the atlas is rebuilt
// between frames); meanwhile the nearest baked size of that font stands in, scaled. A font whose
// asset has not loaded yet draws nothing. Sizes are whole pixels.

#include <imgui.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/asset/handle.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/font_asset.hpp"
#include "engine/math/vec.hpp"

namespace engine::ui {

class OverlayFonts {
 public:
  OverlayFonts();
  ~OverlayFonts();
  OverlayFonts(OverlayFonts&&) noexcept;
  OverlayFonts& operator=(OverlayFonts&&) noexcept;

  struct Sized {
    ImFont* font = nullptr;
    float size = 0.0f;  // the size to draw it at (pixels)
  };
  // The font of this asset for a size in pixels: the baked one, else the nearest baked size (the
  // size is then asked for); nothing while none of that asset is baked.
  std::optional<Sized> get(asset::AssetId font, float size);
  // The size of a one-line text (pixels); an estimate while the font is not baked.
  Vec2 measure(std::string_view text, asset::AssetId font, float size);

  // Sizes asked for and not baked yet.
  bool pending() const { return !wanted_.empty(); }
  // Bakes everything asked for so far whose asset has loaded (between frames only).
  void rebuild(const World& world);

  // The atlas's texture: the renderer's texture name once uploaded (a fixed stand-in without a
  // window).
  ImTextureID texture_id() const;
  ImFontAtlas& atlas() { return *atlas_; }
  // Whether the atlas changed since the texture was last made from it.
  bool needs_upload() const { return needs_upload_; }
  void set_texture(ImTextureID id) {
    texture_ = id;
    needs_upload_ = false;
  }
  uint32_t backend_texture = 0;  // the GL texture name, 0 without one

 private:
  using Key = std::pair<uint64_t, int>;  // asset id bits, pixel size
  static uint64_t bits(asset::AssetId id) { return (uint64_t{id.generation} << 32) | id.index; }

  std::unique_ptr<ImFontAtlas> atlas_;
  std::map<Key, ImFont*> baked_;
  std::set<Key> wanted_;
  std::map<uint64_t, std::shared_ptr<const std::vector<uint8_t>>> data_;  // the bytes the atlas reads
  ImTextureID texture_ = nullptr;
  bool needs_upload_ = false;
};

// The font of texts that name none.
struct OverlayDefaultFont {
  asset::Handle<gui::FontAsset> font;
};

// PreUpdate: rebuilds the atlas when sizes are wanted, and (with a GL context) uploads it.
void rebuild_overlay_fonts(World& world);

}  // namespace engine::ui
