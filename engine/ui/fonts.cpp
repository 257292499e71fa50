/*
 * Keeps one glyph atlas of fonts at whole pixel sizes and turns it into a GL texture. Lookups
 * during a frame go through get, which answers from what is baked and records a missing size in
 * wanted_. Later rebuild_overlay_fonts has rebuild bake the recorded sizes whose font bytes have
 * arrived, then uploads the pixels. The needs_upload flag links the two halves: rebuild raises it
 * and set_texture lowers it. A rebuild discards the old ImFont objects, so a font pointer from get
 * must not be held across one.
 */
#include "engine/ui/fonts.hpp"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>

#include "engine/asset/assets.hpp"
#include "engine/gui/gui.hpp"
#include "engine/log/log.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {

namespace {

inline constexpr log::Logger logger{"engine::ui"};

// Latin with Latin-1 and Latin Extended-A (the game's three languages and most names), and the
// general punctuation (dashes, quotes, bullets).
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0};

// Without a window the atlas's texture is this stand-in (drawn by nobody, looked at by tests).
const ImTextureID kHeadlessTexture = reinterpret_cast<ImTextureID>(uintptr_t{0x0f0e});

// NaN and infinity are caught first because neither can be rounded to an int; both give 1. Other
// values land in 1 to 512: 0.4 becomes 1, 13.5 becomes 14 and 900 becomes 512.
int pixel_size(float size) {
  if (!std::isfinite(size) || size < 1.0f) return 1;
  if (size > 512.0f) return 512;
  return static_cast<int>(std::lround(size));
}

}  // namespace

OverlayFonts::OverlayFonts() : atlas_(std::make_unique<ImFontAtlas>()) {}
OverlayFonts::~OverlayFonts() = default;
OverlayFonts::OverlayFonts(OverlayFonts&&) noexcept = default;
OverlayFonts& OverlayFonts::operator=(OverlayFonts&&) noexcept = default;

std::optional<OverlayFonts::Sized> OverlayFonts::get(asset::AssetId font, float size) {
  const Key key{bits(font), pixel_size(size)};
  if (auto it = baked_.find(key); it != baked_.end()) return Sized{it->second, static_cast<float>(key.second)};
  wanted_.insert(key);
  ImFont* best = nullptr;
  int best_size = 0;
  // Keys sort by asset bits first and pixel sizes are at least 1, so size 0 finds this font's
  // first entry. A tie keeps the smaller size: with 16 and 24 baked, a request for 20 gets 16.
  for (auto it = baked_.lower_bound({key.first, 0}); it != baked_.end() && it->first.first == key.first; ++it) {
    if (!best || std::abs(it->first.second - key.second) < std::abs(best_size - key.second)) {
      best = it->second;
      best_size = it->first.second;
    }
  }
  if (!best) return std::nullopt;
  return Sized{best, static_cast<float>(key.second)};
}

Vec2 OverlayFonts::measure(std::string_view text, asset::AssetId font, float size) {
  // Measuring goes through get, so it also queues a size that is not baked yet.
  auto sized = get(font, size);
  if (!sized) {
    // Not baked yet: about half an em per character, one line high.
    return {0.5f * size * static_cast<float>(text.size()), size};
  }
  ImVec2 s = sized->font->CalcTextSizeA(sized->size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  return {s.x, s.y};
}

void OverlayFonts::rebuild(const World& world) {
  const auto* fonts = world.get_resource<asset::Assets<gui::FontAsset>>();
  if (!fonts) return;
  std::set<Key> keys;
  // The atlas is cleared and built again as a whole, so the sizes already baked have to be listed
  // again.
  for (const auto& [key, font] : baked_) keys.insert(key);
  std::set<Key> still_wanted;
  for (const Key& key : wanted_) {
    const asset::AssetId id{static_cast<uint32_t>(key.first & 0xffffffffu), static_cast<uint32_t>(key.first >> 32)};
    const gui::FontAsset* asset = fonts->get(id);
    if (!asset || asset->bytes.empty()) {
      still_wanted.insert(key);
      continue;
    }
    // The copy is made the first time a font is baked. Later rebuilds read it even if the asset is
    // gone, and do not pick up changed asset bytes.
    if (!data_.contains(key.first)) data_[key.first] = std::make_shared<const std::vector<uint8_t>>(asset->bytes);
    keys.insert(key);
  }
  if (keys.size() == baked_.size()) return;  // nothing new could be baked

  atlas_->Clear();
  baked_.clear();
  for (const Key& key : keys) {
    const auto& bytes = *data_.at(key.first);
    ImFontConfig config;
    // The bytes belong to data_; an owning atlas would free them a second time.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    std::snprintf(config.Name, sizeof(config.Name), "overlay %llx %d", static_cast<unsigned long long>(key.first),
                  key.second);
    ImFont* font = atlas_->AddFontFromMemoryTTF(const_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                                static_cast<float>(key.second), &config, kGlyphRanges);
    if (font) baked_[key] = font;
  }
  if (!atlas_->Build()) {
    logger.error("Failed to build the overlay's font atlas");
    baked_.clear();
  }
  wanted_ = std::move(still_wanted);
  atlas_->SetTexID(texture_);
  needs_upload_ = true;
}

ImTextureID OverlayFonts::texture_id() const { return texture_; }

void rebuild_overlay_fonts(World& world) {
  auto* fonts = world.resource_ptr<OverlayFonts>();
  if (!fonts) return;
  if (fonts->pending()) fonts->rebuild(world);
  if (!fonts->needs_upload()) return;
  if (!window::has_gl_context(world)) {
    fonts->set_texture(kHeadlessTexture);
    fonts->atlas().SetTexID(kHeadlessTexture);
    return;
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  fonts->atlas().GetTexDataAsRGBA32(&pixels, &w, &h);
  // needs_upload stays set on this return, so the next call tries again.
  if (!pixels || w <= 0 || h <= 0) return;
  // The GUI blends premultiplied: white glyphs become their coverage in every channel.
  std::vector<unsigned char> premultiplied(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
  for (std::size_t i = 0; i + 3 < premultiplied.size(); i += 4) {
    // Adding 127 rounds the division to nearest: white at alpha 128 gives (255 * 128 + 127) / 255
    // = 128. Alpha itself is left as it is.
    const unsigned a = premultiplied[i + 3];
    for (int c = 0; c < 3; ++c) premultiplied[i + c] = static_cast<unsigned char>((premultiplied[i + c] * a + 127) / 255);
  }
  GLuint texture = fonts->backend_texture;
  if (texture == 0) glGenTextures(1, &texture);
  GLint bound = 0;
  // The previous binding is remembered and put back below, so other GL code does not find its
  // texture swapped.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Zero means tightly packed rows; a row length left over from another upload would skew the
  // image.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, premultiplied.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  fonts->backend_texture = texture;
  if (auto* textures = world.resource_ptr<gui::GuiTextures>()) textures->note_upload();
  const auto id = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture));
  fonts->set_texture(id);
  fonts->atlas().SetTexID(id);
}

}  // namespace engine::ui
