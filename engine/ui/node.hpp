#pragma once
// Retained screen UI and world-space text: entities that describe boxes and texts, laid out and
// painted every frame over the drawn world and under every GUI window (engine/ui/plugin.hpp).
//
// Screen nodes form trees through the engine's parent/child links. A node is a box with a flex
// layout of its children (one row or one column, no wrapping), padding, a border, margins and an
// optional absolute position inside its parent (or, for a root, inside the window):
//
//   Entity row = commands.spawn(Node{.position_type = PositionType::Absolute, .left = Val::percent(0),
//                                    .top = Val::px(1), .margin = UiRect::horizontal(Val::autov()),
//                                    .column_gap = Val::px(8), .align_items = AlignItems::Center},
//                               BackgroundColor{Color::srgba(0.1f, 0.1f, 0.1f, 0.8f)}).id();
//   commands.spawn(text_node("01:05", font, 32.0f, Color::white())).set_parent(row);
//
// Sizes and places of screen nodes are the GUI's points (window pixels at GUI scale 1; they grow
// with the GUI's scale) or percent of the containing box;
// a 2D text (Text2d) stands in the world at its transform, is anchored at its centre and is as
// large as its font size in world units, so it follows the camera like the sprites do.

#include <array>
#include <cstdint>
#include <string>

#include "engine/asset/handle.hpp"
#include "engine/ecs/bundle.hpp"
#include "engine/gui/font_asset.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/color.hpp"
#include "engine/render/transform.hpp"

namespace engine::ui {

using render::Color;

// A length: automatic, logical pixels, or percent of the containing box (of its width for
// horizontal lengths, margins and padding; of its height for vertical places and sizes).
struct Val {
  enum class Kind : uint8_t { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0.0f;

  static constexpr Val autov() { return {Kind::Auto, 0.0f}; }
  static constexpr Val px(float v) { return {Kind::Px, v}; }
  static constexpr Val percent(float v) { return {Kind::Percent, v}; }
  constexpr bool is_auto() const { return kind == Kind::Auto; }
  bool operator==(const Val&) const = default;
};

struct UiRect {
  Val left = Val::px(0.0f);
  Val right = Val::px(0.0f);
  Val top = Val::px(0.0f);
  Val bottom = Val::px(0.0f);

  static constexpr UiRect all(Val v) { return {v, v, v, v}; }
  static constexpr UiRect horizontal(Val v) { return {v, v, Val::px(0.0f), Val::px(0.0f)}; }
  static constexpr UiRect vertical(Val v) { return {Val::px(0.0f), Val::px(0.0f), v, v}; }
  static constexpr UiRect axes(Val h, Val v) { return {h, h, v, v}; }
  bool operator==(const UiRect&) const = default;
};

enum class PositionType : uint8_t {
  Relative,  // in the flow of its parent's row or column
  Absolute,  // out of the flow, placed by left/right/top/bottom inside the parent's padding box
};
enum class FlexDirection : uint8_t { Row, Column };
// Along the main axis (the row's or column's direction).
enum class JustifyContent : uint8_t { FlexStart, Center, FlexEnd, SpaceBetween };
// Across it.
enum class AlignItems : uint8_t { Stretch, FlexStart, Center, FlexEnd };

struct Node {
  PositionType position_type = PositionType::Relative;
  Val left = Val::autov();
  Val right = Val::autov();
  Val top = Val::autov();
  Val bottom = Val::autov();
  Val width = Val::autov();
  Val height = Val::autov();
  Val min_width = Val::autov();
  Val min_height = Val::autov();
  // Automatic margins take up the free space on their side (both: the box is centred).
  UiRect margin{};
  UiRect padding{};
  UiRect border{};
  FlexDirection flex_direction = FlexDirection::Row;
  JustifyContent justify_content = JustifyContent::FlexStart;
  AlignItems align_items = AlignItems::Stretch;
  Val row_gap = Val::px(0.0f);
  Val column_gap = Val::px(0.0f);
  bool operator==(const Node&) const = default;
};

// The fill of a node's padding box; transparent by default.
struct BackgroundColor {
  Color color = Color::transparent();
};
// The colour of a node's border (its width is Node::border).
struct BorderColor {
  Color color = Color::transparent();
};
// The radius of a node's corners, in logical pixels.
struct BorderRadius {
  float radius = 0.0f;
};

// A node's text (screen) and the font and colour of a text (screen or world).
struct Text {
  std::string text;
};
// An empty handle means the overlay's default font (OverlayPlugin::default_font).
struct TextFont {
  asset::Handle<gui::FontAsset> font;
  float font_size = 20.0f;  // points on screen, world units in the world
};
struct TextColor {
  Color color = Color::white();
};

// A text in the world, centred on its entity's global transform (or its transform, for an entity
// without one). Hidden with Visibility::Hidden.
struct Text2d {
  std::string text;
};

// Where the layout put a node this frame, in the GUI's points from the window's top-left
// corner: its border box, its content box (inside the padding) and its border widths.
struct ComputedNode {
  Vec2 position{};
  Vec2 size{};
  Vec2 content_position{};
  Vec2 content_size{};
  std::array<float, 4> border{};  // left, right, top, bottom
  bool operator==(const ComputedNode&) const = default;
};

// A text node: a box as large as its text.
using TextNodeBundle = Bundle<Node, Text, TextFont, TextColor>;
inline TextNodeBundle text_node(std::string text, asset::Handle<gui::FontAsset> font, float size, Color color) {
  return TextNodeBundle{{Node{}, Text{std::move(text)}, TextFont{std::move(font), size}, TextColor{color}}};
}

// A 2D text in the world at a place.
using Text2dBundle = Bundle<Text2d, TextFont, TextColor, Transform, render::GlobalTransform, render::Visibility>;
inline Text2dBundle text_2d(std::string text, asset::Handle<gui::FontAsset> font, float size, Color color,
                            Transform transform, render::Visibility visibility = render::Visibility::Inherited) {
  return Text2dBundle{{Text2d{std::move(text)}, TextFont{std::move(font), size}, TextColor{color}, transform,
                       render::GlobalTransform::from(transform), visibility}};
}

}  // namespace engine::ui
