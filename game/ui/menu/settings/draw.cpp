/*
 * Layout helpers shared by the settings tabs, drawing at the GUI's current cursor. Gaps and lines
 * are submitted as dummy items, so they take up room in the layout like widgets. control_column
 * and row_label work as a pair: the first measures a group's labels, the second puts a control at
 * that offset.
 */
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "game/ui/menu/settings/tabs.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::settings::draw {
namespace {

using themes::tovrin::ThemePalette;

constexpr engine::gui::FontId font(float size) { return {size, engine::gui::FontFamily::Proportional}; }

}  // namespace

void space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void text(const engine::gui::GuiContext& gui, std::string_view text, float size, engine::gui::Color32 colour) {
  for (const std::string& line : engine::gui::wrap_lines(gui, text, font(size), ImGui::GetContentRegionAvail().x)) {
    engine::gui::label(gui, line, font(size), colour);
  }
}

void separator(float spacing) {
  // The GUI's own separator spans the whole window; this one spans the region of the panel.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The line sits at a fixed half pixel whatever the cursor's fraction: at.y 100.4 with spacing 6
  // gives floor(103.4) + 0.5 = 103.5.
  const float y = std::floor(at.y + spacing * 0.5f) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, y), ImVec2(at.x + width, y), ImGui::GetColorU32(ImGuiCol_Separator));
  // Drawing to the draw list does not move the cursor, so this item reserves the line's space.
  ImGui::Dummy(ImVec2(width, spacing));
}

void section(const engine::gui::GuiContext& gui, std::string_view title) {
  engine::gui::label(gui, title, font(16.0f), ThemePalette::gold);
  separator();
  space(10.0f);
}

void row_label(const engine::gui::GuiContext& gui, std::string_view text, float control_x) {
  const float y = ImGui::GetCursorPosY();
  const float x = ImGui::GetCursorPosX();
  // Level with the text of a framed control.
  const float frame = ImGui::GetFrameHeight();
  // Measured on a fixed sample, so the drop is the same for different label texts.
  const float line = engine::gui::text_size(gui, "Ag", font(16.0f)).y;
  ImGui::SetCursorPosY(y + std::max(0.0f, (frame - line) * 0.5f));
  engine::gui::label(gui, std::string(text) + ":", font(16.0f), ThemePalette::beige);
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(x + control_x, y));
}

// Measures with the same ":" and font that row_label draws. Labels 60 and 85 wide give a column of
// 95; an empty list gives 10.
float control_column(const engine::gui::GuiContext& gui, std::initializer_list<std::string> labels) {
  float widest = 0.0f;
  for (const std::string& label : labels) widest = std::max(widest, engine::gui::text_size(gui, label + ":", font(16.0f)).x);
  return widest + 10.0f;
}

void tab_title(const engine::gui::GuiContext& gui, std::string_view title) {
  themes::tovrin::ui_helpers::header(gui, title, std::nullopt);
  space(20.0f);
}

}  // namespace game::ui::menu::settings::draw
