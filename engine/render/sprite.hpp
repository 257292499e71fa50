#pragma once
// Sprites: a picture (or one frame of an atlas) drawn at an entity's global transform, one image
// pixel per world unit at scale 1, tinted by a colour.

#include <optional>

#include "engine/asset/handle.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/color.hpp"
#include "engine/render/image.hpp"

namespace engine::render {

// Which point of the sprite sits at the entity's position, as a fraction of its size from the
// centre: (0, 0) the centre, (-0.5, -0.5) the bottom-left corner, (0.5, 0.5) the top-right.
struct Anchor {
  Vec2 offset{};
  static constexpr Anchor center() { return {}; }
  static constexpr Anchor bottom_center() { return {{0.0f, -0.5f}}; }
  static constexpr Anchor bottom_left() { return {{-0.5f, -0.5f}}; }
  static constexpr Anchor top_right() { return {{0.5f, 0.5f}}; }
  bool operator==(const Anchor&) const = default;
};

struct Sprite {
  asset::Handle<Image> image;
  std::optional<TextureAtlas> atlas;
  Color color = Color::white();
  bool flip_x = false;
  bool flip_y = false;
  std::optional<Vec2> custom_size;  // world units; the picture's (or frame's) pixels otherwise
  Anchor anchor;

  static Sprite from_image(asset::Handle<Image> image) {
    Sprite s;
    s.image = std::move(image);
    return s;
  }
  static Sprite from_atlas(asset::Handle<Image> image, TextureAtlas atlas) {
    Sprite s;
    s.image = std::move(image);
    s.atlas = std::move(atlas);
    return s;
  }
};

}  // namespace engine::render
