/*
 * Paints world-space texts and laid-out node trees into the GUI's background draw list once per
 * frame. paint_overlays drives it: it makes the GUI context current, paints the texts through the
 * drawing camera, then lays out the nodes and walks each tree from its root. Both paths end in
 * paint_text, which takes glyphs from the shared OverlayFonts resource. build places the font
 * rebuild before the GUI frame begins and the painting before it ends, since drawing needs an open
 * frame and finished fonts.
 */
#include "engine/ui/plugin.hpp"

#include <algorithm>
#include <cmath>

#include "engine/asset/asset_server.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/transform.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {

namespace {

uint8_t byte_of(float v) {
  // Written as a negated comparison so that NaN also gives 0. With both ends handled here, the
  // rounding below stays within a byte: 0.5 becomes 127.5 and rounds to 128.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// A text's own font wins, then the default font; without that resource the id is empty. Measuring
// and painting both choose through this function, so a text is drawn with the font its box was
// sized for.
asset::AssetId font_of(const World& world, const TextFont& font) {
  if (font.font) return font.font.id();
  const auto* fallback = world.get_resource<OverlayDefaultFont>();
  return fallback ? fallback->font.id() : asset::AssetId{};
}

// Paints one line of text `size` points high with its top-left corner at `top_left` (points),
// from glyphs baked at the size in pixels so that it stays sharp at any GUI scale.
void paint_text(ImDrawList* painter, OverlayFonts& fonts, std::string_view text, asset::AssetId font, float size,
                Vec2 top_left, gui::Color32 colour, float pixels_per_point) {
  if (text.empty() || colour.a == 0) return;
  // Fonts are looked up by size in pixels: 16 points at 1.5 pixels per point asks for 24.
  auto sized = fonts.get(font, size * pixels_per_point);
  // A font that is not ready paints nothing this frame; the next frame asks again.
  if (!sized || !fonts.texture_id()) return;
  // Snaps the corner to a whole pixel, then goes back to points: 10.3 at 1.5 pixels per point is
  // 15.45, snaps to 15 and gives 10.0. Glyphs placed between pixels would blur.
  const ImVec2 at(std::round(top_left.x * pixels_per_point) / pixels_per_point,
                  std::round(top_left.y * pixels_per_point) / pixels_per_point);
  // The overlay glyphs live in their own texture, so it is bound for this text only; the pop lets
  // later shapes use the list's previous texture again.
  painter->PushTextureID(fonts.texture_id());
  painter->AddText(sized->font, sized->size / pixels_per_point, at, colour.packed(), text.data(),
                   text.data() + text.size());
  painter->PopTextureID();
}

struct Projection {
  const render::Camera* camera = nullptr;
  const render::GlobalTransform* transform = nullptr;
  // The window place of a world point, and how many logical pixels one world unit there takes.
  std::optional<std::pair<Vec2, float>> project(Vec3 world) const {
    if (!camera || !transform) return std::nullopt;
    auto at = camera->world_to_viewport(*transform, world);
    // The scale is measured, not read from the camera: a second point one unit along x is
    // projected, and its distance from the first is the pixels per unit. At zoom 2 the two land 2
    // pixels apart.
    auto beside = camera->world_to_viewport(*transform, world + Vec3{1.0f, 0.0f, 0.0f});
    if (!at || !beside) return std::nullopt;
    const float scale = (*beside - *at).length();
    // A collapsed or non-finite scale would give a text no usable size, so the point counts as not
    // visible.
    if (!std::isfinite(scale) || scale <= 0.0f) return std::nullopt;
    return std::pair{*at, scale};
  }
};

Projection drawing_camera(World& world) {
  const auto* list = world.get_resource<render::DrawList>();
  if (!list || !list->camera) return {};
  return {world.get<render::Camera>(*list->camera), world.get<render::GlobalTransform>(*list->camera)};
}

void paint_world_texts(World& world, ImDrawList* painter, OverlayFonts& fonts, float pixels_per_point) {
  const Projection projection = drawing_camera(world);
  if (!projection.camera || !projection.transform) return;
  struct Item {
    Entity entity;
    Vec3 position;
  };
  std::vector<Item> items;
  Query<Entity, const Text2d&, const Transform*, const render::GlobalTransform*, const render::Visibility*,
        const render::InheritedVisibility*>
      texts(world);
  for (auto [entity, text, transform, global, visibility, inherited] : texts) {
    // Inherited visibility decides when present, since it takes in the parents; the entity's own
    // setting is only the fallback.
    if (inherited ? !inherited->visible : (visibility && *visibility == render::Visibility::Hidden)) continue;
    if (!global && !transform) continue;
    // The global transform is preferred; the local one stands in for an entity that has none.
    items.push_back({entity, global ? global->translation : transform->translation});
  }
  // A stable sort keeps query order among texts of equal z, so overlapping ones do not swap places
  // between frames.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.position.z < b.position.z; });
  for (const Item& item : items) {
    const Text2d& text = *world.get<Text2d>(item.entity);
    const TextFont font = world.get<TextFont>(item.entity) ? *world.get<TextFont>(item.entity) : TextFont{};
    const Color colour = world.get<TextColor>(item.entity) ? world.get<TextColor>(item.entity)->color : Color::white();
    auto placed = projection.project(item.position);
    if (!placed) continue;
    // The camera places the text in window pixels; the GUI paints in points.
    const float size = font.font_size * placed->second;
    const asset::AssetId id = font_of(world, font);
    // Measured at the size in pixels to match the projected place. Half the extent is then taken
    // off to centre the text, and only the result is turned into points.
    const Vec2 extent = fonts.measure(text.text, id, size);
    paint_text(painter, fonts, text.text, id, size / pixels_per_point,
               (placed->first - extent * 0.5f) * (1.0f / pixels_per_point), to_gui_color(colour), pixels_per_point);
  }
}

void paint_node(World& world, const NodeTrees& trees, std::size_t i, ImDrawList* painter, OverlayFonts& fonts,
                float pixels_per_point) {
  const Entity entity = trees.entities[i];
  const LayoutNode& node = trees.nodes[i];
  const ComputedNode& c = node.computed;
  const float radius = world.get<BorderRadius>(entity) ? world.get<BorderRadius>(entity)->radius : 0.0f;
  // The background fills the padding box; the border is a stroke around it.
  const auto [bl, br, bt, bb] = c.border;
  const ImVec2 outer_min(c.position.x, c.position.y);  // the GUI's points
  const ImVec2 outer_max((c.position.x + c.size.x), (c.position.y + c.size.y));
  if (const auto* background = world.get<BackgroundColor>(entity)) {
    const gui::Color32 fill = to_gui_color(background->color);
    if (fill.a > 0) {
      // Each side is inset by its own border width. The corner radius shrinks by the left width to
      // follow the border's inner edge: radius 8 with a border of 1 leaves 7, never below 0.
      painter->AddRectFilled(ImVec2(outer_min.x + bl, outer_min.y + bt),
                             ImVec2(outer_max.x - br, outer_max.y - bb), fill.packed(),
                             std::max(0.0f, radius - bl));
    }
  }
  if (const auto* border = world.get<BorderColor>(entity)) {
    const gui::Color32 stroke = to_gui_color(border->color);
    const float width = std::max({bl, br, bt, bb});
    if (stroke.a > 0 && width > 0.0f) {
      // A stroke is centred on its path, so the path moves in by half the width; otherwise half
      // the border would fall outside the node.
      const float half = width * 0.5f;
      painter->AddRect(ImVec2(outer_min.x + half, outer_min.y + half), ImVec2(outer_max.x - half, outer_max.y - half),
                       stroke.packed(), radius, 0, width);
    }
  }
  if (node.text) {
    const Color colour = world.get<TextColor>(entity) ? world.get<TextColor>(entity)->color : Color::white();
    paint_text(painter, fonts, node.text->text, font_of(world, node.font), node.font.font_size, c.content_position,
               to_gui_color(colour), pixels_per_point);
  }
  for (std::size_t child : node.children) paint_node(world, trees, child, painter, fonts, pixels_per_point);
}

}  // namespace

gui::Color32 to_gui_color(Color color) {
  // Linear colours are encoded first, because alpha is multiplied into the sRGB values below.
  if (color.space == render::ColorSpace::Linear) {
    color = Color::srgba(render::srgb_from_linear(color.red), render::srgb_from_linear(color.green),
                         render::srgb_from_linear(color.blue), color.alpha);
  }
  // Finiteness is tested before clamping, since std::clamp passes NaN through. A non-finite alpha
  // makes the colour fully transparent.
  const float a = std::clamp(std::isfinite(color.alpha) ? color.alpha : 0.0f, 0.0f, 1.0f);
  auto channel = [&](float v) { return byte_of(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * a); };
  return gui::Color32::rgba_premultiplied(channel(color.red), channel(color.green), channel(color.blue), byte_of(a));
}

void paint_overlays(World& world) {
  auto* gui = world.resource_ptr<gui::GuiContext>();
  auto* fonts = world.resource_ptr<OverlayFonts>();
  if (!gui || !fonts || !gui->in_frame()) return;
  // The ImGui calls below work on its global current context, so this has to come first.
  gui->make_current();
  // The nodes are laid out in the GUI's points, so they scale with the rest of the GUI; world
  // texts follow the camera in window pixels.
  const float pixels_per_point = gui->pixels_per_point();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const Vec2 window{display.x, display.y};
  ImDrawList* painter = ImGui::GetBackgroundDrawList();

  // The draw list paints in the order things are added, so nodes painted later cover the world's
  // texts.
  paint_world_texts(world, painter, *fonts, pixels_per_point);

  // Measures in points, the unit nodes are laid out in. It captures locals by reference and is
  // used only for the layout call below.
  const MeasureText measure = [&](std::string_view text, const TextFont& font) {
    return fonts->measure(text, font_of(world, font), font.font_size);
  };
  const NodeTrees trees = layout_world(world, window, measure);
  for (std::size_t root : trees.roots) paint_node(world, trees, root, painter, *fonts, pixels_per_point);
}

void OverlayPlugin::build(App& app) {
  gui::register_font_asset(app);
  if (!app.world().has_resource<OverlayFonts>()) app.insert_resource(OverlayFonts{});
  // A default font inserted before this plugin is kept, and default_font is then not loaded.
  // Otherwise the asset server must already be a resource here.
  if (!app.world().has_resource<OverlayDefaultFont>()) {
    const auto& server = app.world().resource<asset::AssetServer>();
    app.insert_resource(OverlayDefaultFont{server.load<gui::FontAsset>(default_font)});
  }
  app.add_systems(PreUpdate, system(rebuild_overlay_fonts).before(gui::begin_gui_frame));
  app.add_systems(Last, system(paint_overlays).before(gui::end_gui_frame));
}

}  // namespace engine::ui
