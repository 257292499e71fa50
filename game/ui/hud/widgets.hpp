#pragma once
// The HUD's shared pieces: its areas (fixed windows of the GUI in a frame style), spaces, the
// painter's shapes it draws with (inside outlines, pies), icon caches, the colours derived from a
// bar colour, and the one naming of spells' Fluent keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/gui/gui.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::hud {

using engine::gui::Color32;
using themes::tovrin::Shadow;
using themes::tovrin::Stroke;

// A proportional font of the theme at a size in points.
constexpr engine::gui::FontId font(float size) { return {size, engine::gui::FontFamily::Proportional}; }

// ---- Areas -------------------------------------------------------------------------------------

// A frame around an area's content.
struct FrameStyle {
  Color32 fill;
  Stroke outline;
  float corner_radius = 0.0f;
  float inner_margin = 0.0f;
  std::optional<Shadow> shadow;
};

struct AreaOptions {
  bool interactable = true;      // false: pointer input goes to what lies behind
  bool constrain = false;        // moved back inside the screen where it would stick out
  std::optional<ImVec2> content;  // the content's exact size (a 0 side: as the content needs)
};

// A fixed area: a GUI window without decorations whose corner `pivot` ((0, 0) top-left, (1, 1)
// bottom-right) lies at `position` (points from the screen's top-left), sized by its content, in
// a frame (or none). Always pair with end_area().
void begin_area(const char* id, ImVec2 position, ImVec2 pivot, const std::optional<FrameStyle>& frame,
                AreaOptions options = {});
void end_area();

// A tooltip of the HUD at the pointer, on a dark, nearly opaque fill with a gold outline, so that
// it reads over the HUD and the world. Always pair with end_tooltip().
void begin_tooltip();
void end_tooltip();

// Extra space along a vertical layout (after the item spacing) / before the next item of a row.
void space_below(float height);
void next_in_row(float extra);

// ---- Painting ----------------------------------------------------------------------------------

// An outline drawn inside the rectangle's edge.
void paint_inside_outline(ImDrawList* painter, ImVec2 min, ImVec2 max, float radius, float width, Color32 colour);

// A pie: the centre, then `radius` points on the circle from `start` (radians, y down, so
// increasing angles run clockwise on screen) over `sweep`, ceil(sweep / (pi / 32)) segments.
void paint_pie(ImDrawList* painter, ImVec2 centre, float radius, float start, float sweep, Color32 colour);

// Text with its right-bottom corner at `corner`.
void paint_text_right_bottom(const engine::gui::GuiContext& gui, ImDrawList* painter, ImVec2 corner, std::string_view text,
                             float size, Color32 colour);

// Labels wrapped at spaces to `width` (a tooltip's descriptions).
void wrapped_label(const engine::gui::GuiContext& gui, std::string_view text, float size, Color32 colour, float width);

// ---- Colours -----------------------------------------------------------------------------------

// The colours of a bar drawn in colour c: outline c linear x 0.3, fill c linear x 0.8, highlight
// c linear x 1.2 then gamma x 0.3.
struct BarColours {
  Color32 outline, fill, highlight;
  bool operator==(const BarColours&) const = default;
};
BarColours bar_colours(Color32 c);

// ---- Texts -------------------------------------------------------------------------------------

// The Fluent key of a spell's name: "spell-" and the name in lower case with spaces as "-" (the
// description's key adds "-desc"). The spell bar's tooltip and the learning window both use it.
std::string spell_text_key(std::string_view name);

// A number with one decimal ("2.5", "4.0"), as the tooltips show times.
std::string one_decimal(float value);

// ---- Icons -------------------------------------------------------------------------------------

// Definition id to the GUI texture of its icon.
struct IconCache {
  std::unordered_map<uint32_t, ImTextureID> textures;

  std::optional<ImTextureID> get(uint32_t id) const {
    auto it = textures.find(id);
    return it == textures.end() ? std::nullopt : std::optional{it->second};
  }
  bool empty() const { return textures.empty(); }
};

}  // namespace game::ui::hud
