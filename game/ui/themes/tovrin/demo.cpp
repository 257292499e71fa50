/*
 * Draws a fixed-size panel of sample widgets in the middle of the display. The layout is worked
 * out anew from ImGui's display size on each call, and the widgets are then submitted from top to
 * bottom. The buttons' responses are dropped, so clicking them does nothing here.
 */
#include "game/ui/themes/tovrin/demo.hpp"

namespace game::ui::themes::tovrin {

// A 1280 by 720 display puts the corner at (430, 125); one smaller than the panel gives a negative
// position, with equal overhang on both sides.
DemoLayout DemoLayout::for_display(ImVec2 display) {
  ImVec2 size(420.0f, 470.0f);
  return {ImVec2((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f), size};
}

void show_theme_demo(engine::ResMut<engine::gui::GuiContext> gui_ref, engine::Res<UiAnimationState> animation) {
  const engine::gui::GuiContext& gui = gui_ref.get();
  DemoLayout layout = DemoLayout::for_display(ImGui::GetIO().DisplaySize);
  if (ui_helpers::begin_panel("theme_demo", layout.position, layout.size)) {
    float width = ImGui::GetContentRegionAvail().x;
    ui_helpers::header(gui, "Tovrin", std::string_view("Theme demo"));
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    // Without a scrollbar the width is 420 less two margins of 16, so 388, and the button is
    // indented by 64.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - 260.0f) * 0.5f);
    ui_helpers::button_primary(gui, "Play", ImVec2(260.0f, 48.0f));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - 260.0f) * 0.5f);
    ui_helpers::button_secondary(gui, "Settings", ImVec2(260.0f, 40.0f));
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    ui_helpers::loading_screen(gui, "Connecting to server", animation.get());
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    constexpr std::string_view kGlyphs = "\xE2\x9A\x99  \xE2\x9C\x96  \xE2\x9C\x93";  // ⚙ ✖ ✓
    engine::gui::FontId glyph_font{24.0f, engine::gui::FontFamily::Proportional};
    float glyphs_width = engine::gui::text_size(gui, kGlyphs, glyph_font).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - glyphs_width) * 0.5f);
    engine::gui::label(gui, kGlyphs, glyph_font, ThemePalette::gold);
  }
  // ImGui wants End for each Begin, even when begin_panel returned false.
  ImGui::End();
}

}  // namespace game::ui::themes::tovrin
