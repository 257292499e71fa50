#pragma once
// The Tovrin look: a dark brown, gold and beige theme with a serif font, shared by every screen
// and HUD panel drawn with the GUI, and the small toolkit built on it.
//
//   setup_theme              installs the font and the GUI style (on each entry into the menu)
//   ThemePalette             the eleven named colours
//   panel_frame              the framed style of the menu screens and HUD windows
//   UiAnimationState         the shared clock of the animated texts (update_ui_animations)
//   ui_helpers::header, button_primary, button_secondary, loading_screen
//
// Colours are premultiplied bytes (engine::gui::Color32), exactly as they go into the vertices.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"

namespace game::ui::themes::tovrin {

using engine::gui::Color32;

struct ThemePalette {
  static constexpr Color32 gold = Color32::rgb(212, 175, 55);
  static constexpr Color32 saddle_brown = Color32::rgb(139, 69, 19);
  static constexpr Color32 peru = Color32::rgb(205, 133, 63);
  static constexpr Color32 beige = Color32::rgb(245, 245, 220);
  static constexpr Color32 dark_brown = Color32::rgb(47, 27, 20);
  static constexpr Color32 forest_green = Color32::rgb(34, 139, 34);
  static constexpr Color32 dark_red = Color32::rgb(139, 0, 0);
  static constexpr Color32 shadow_black = Color32::rgba_premultiplied(20, 12, 8, 240);
  static constexpr Color32 panel_fill = Color32::rgba_premultiplied(47, 27, 20, 230);
  static constexpr Color32 panel_light = Color32::rgba_premultiplied(62, 39, 35, 220);
  static constexpr Color32 wood = Color32::rgba_premultiplied(101, 67, 33, 200);
};

struct Stroke {
  float width = 0.0f;
  Color32 color;
  bool operator==(const Stroke&) const = default;
};

struct Shadow {
  float offset_x = 0.0f, offset_y = 0.0f, blur = 0.0f, spread = 0.0f;
  Color32 color;
  bool operator==(const Shadow&) const = default;
};

// The framed style of the menu screens and HUD windows.
struct PanelFrame {
  Color32 fill;
  Stroke outline;
  float corner_radius = 0.0f;
  float inner_margin = 0.0f;
  float outer_margin = 0.0f;
  Shadow shadow;
};
PanelFrame panel_frame();

// The look of widgets in one interaction state.
struct WidgetVisuals {
  Color32 bg_fill;       // widget backgrounds
  Color32 weak_bg_fill;  // framed buttons
  Stroke bg_stroke;      // outline
  Stroke fg_stroke;      // text and icons
  float corner_radius = 0.0f;
  float expansion = 0.0f;
  bool operator==(const WidgetVisuals&) const = default;
};

struct ThemeVisuals {
  WidgetVisuals noninteractive, inactive, hovered, active, open;
  Color32 override_text_color;
  Color32 selection_fill;
  Stroke selection_stroke;
  Color32 hyperlink_color;
  Color32 faint_bg_color;
  Color32 extreme_bg_color;
  Color32 code_bg_color;
  Color32 warn_fg_color;
  Color32 error_fg_color;
  float window_corner_radius = 0.0f;
  Shadow window_shadow;
  Color32 window_fill;
  Stroke window_stroke;
  Color32 panel_fill;
  Shadow popup_shadow;
};
// The complete table of the theme's visuals.
ThemeVisuals theme_visuals();

// Resource: the shared clock of the animated texts.
struct UiAnimationState {
  engine::Timer timer{engine::Duration::from_millis(500), engine::TimerMode::Repeating};
  uint8_t dot_count = 0;  // 0..3
  uint64_t frame_count = 0;
};

// Installs the font definitions (at the next frame) and the style in the GUI context.
void setup_theme(engine::ResMut<engine::gui::GuiContext> gui);

// Each frame: advances the clock; a step that completes the timer moves the dots on by one.
void update_ui_animations(engine::Res<engine::Time<>> time, engine::ResMut<UiAnimationState> state);

// The theme's font data (compiled into the program) and the GUI's fallback fonts.
engine::gui::FontDefinitions default_font_definitions();
inline constexpr std::string_view kCustomFont = "custom_font";

// The theme's sizes: the text styles and the sizes the helpers draw at.
engine::gui::TextStyles theme_text_styles();

namespace ui_helpers {

// A title block at the cursor, centred: the title in gold at 32, the subtitle below it.
void header(const engine::gui::GuiContext& gui, std::string_view title, std::optional<std::string_view> subtitle);
// The main button of a screen. Both buttons fade inside a disabled scope (ImGui::BeginDisabled),
// which also keeps them from reacting.
engine::gui::Response button_primary(const engine::gui::GuiContext& gui, std::string_view text, ImVec2 size);
// Secondary actions.
engine::gui::Response button_secondary(const engine::gui::GuiContext& gui, std::string_view text, ImVec2 size);
// A waiting text with the animated dots below it.
void loading_screen(const engine::gui::GuiContext& gui, std::string_view text, const UiAnimationState& animation);

// Begins a GUI window in the panel frame (fill, outline, corners, margin, drop shadow) at a
// position with a size; end it with ImGui::End(). Content taller than the panel scrolls, with a
// vertical scrollbar (a short window still reaches the bottom of a menu).
bool begin_panel(const char* id, ImVec2 position, ImVec2 size);

// A box in the panel frame at the cursor, `width` wide and as high as its content (at least
// `min_height`); inside it the content region is the box's, less its margin, so the helpers centre
// on the box. The box is a named item (engine::gui::name_last_item) under its id.
//
//   FramedBox box("path_box", w, 200.0f);
//   ...
//   box.end();
class FramedBox {
 public:
  FramedBox(const char* id, float width, float min_height);
  FramedBox(const FramedBox&) = delete;
  FramedBox& operator=(const FramedBox&) = delete;
  void end();

 private:
  const char* id_;
  ImVec2 min_;
  float width_;
  float min_height_;
  float work_max_x_;     // the window's own content region, given back at the end
  float content_max_x_;
  ImDrawListSplitter splitter_;  // the content drawn first, the frame then laid under it
};

}  // namespace ui_helpers

}  // namespace game::ui::themes::tovrin
