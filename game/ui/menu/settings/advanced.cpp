// The Advanced tab: the matchmaking backend's address, behind a check box.

#include "game/ui/menu/settings/tabs.hpp"

#include <imgui_stdlib.h>

#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::settings {
namespace {

using themes::tovrin::ThemePalette;
namespace helpers = themes::tovrin::ui_helpers;

constexpr float kFieldWidth = 400.0f;
// Appears in the field while it is empty; it is not used as an address.
constexpr const char* kHint = "https://api.example.com";

}  // namespace

// Edits the caller's working copy in place and raises has_changes; storing it is left to the Save
// row. Clearing the check box hides the address controls but leaves api_url as it is.
void show_advanced_tab(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n, std::string& api_url,
                       std::optional<std::string>& error_message, bool& has_changes, bool& show_advanced_options) {
  const std::string subtitle = l10n.format("developer-options");
  helpers::header(gui, l10n.format("advanced-settings"), std::string_view(subtitle));
  draw::space(20.0f);

  // The text after "##" is hidden but takes part in the widget's ID, which keeps it distinct from
  // a widget with the same visible text.
  const std::string check = l10n.format("show-advanced-options") + "##show-advanced-options";
  ImGui::Checkbox(check.c_str(), &show_advanced_options);
  engine::gui::name_last_item("show-advanced-options");
  draw::space(20.0f);

  if (!show_advanced_options) {
    draw::text(gui, l10n.format("enable-advanced-options"), 16.0f, draw::kNote);
    draw::space(20.0f);
    return;
  }

  engine::gui::label(gui, l10n.format("backend-configuration"), {16.0f, engine::gui::FontFamily::Proportional},
                     ThemePalette::gold);
  draw::separator(6.0f);
  draw::space(10.0f);

  // The address row: "API URL:" (a fixed text) and the field.
  const float y = ImGui::GetCursorPosY();
  const float line = engine::gui::text_size(gui, "Ag", {16.0f, engine::gui::FontFamily::Proportional}).y;
  // Centres the label on the field's height: a frame of 24 and a line of 16 lower it by 4. The max
  // keeps a line taller than the frame from moving up.
  ImGui::SetCursorPosY(y + std::max(0.0f, (ImGui::GetFrameHeight() - line) * 0.5f));
  engine::gui::label(gui, "API URL:", {16.0f, engine::gui::FontFamily::Proportional}, ThemePalette::gold);
  ImGui::SameLine(0.0f, 10.0f);
  // SameLine returns to the label's lowered line, so y is set back for the field to start at the
  // top of the row.
  ImGui::SetCursorPosY(y);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ThemePalette::shadow_black.to_vec4());
  ImGui::SetNextItemWidth(kFieldWidth);
  // True in a frame that edits the text, so an old error goes at the first keystroke. The address
  // itself is checked in save.
  if (ImGui::InputTextWithHint("##api_url", kHint, &api_url)) {
    has_changes = true;
    error_message.reset();
  }
  // Balances the push above; otherwise the black background would carry over to the widgets that
  // follow.
  ImGui::PopStyleColor();
  engine::gui::name_last_item("api-url");
  draw::space(10.0f);

  // Quick selection.
  const float row = ImGui::GetCursorPosY();
  ImGui::SetCursorPosY(row + std::max(0.0f, (ImGui::GetFrameHeight() - line) * 0.5f));
  engine::gui::label(gui, l10n.format("quick-select") + ":", {16.0f, engine::gui::FontFamily::Proportional},
                     ThemePalette::beige);
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::SetCursorPosY(row);
  if (ImGui::Button((l10n.format("production") + "##production").c_str())) {
    api_url = game::settings::kDefaultApiUrl;
    has_changes = true;
  }
  engine::gui::name_last_item("api-production");
  ImGui::SameLine();
  if (ImGui::Button((l10n.format("local") + "##local").c_str())) {
    api_url = game::settings::kLocalApiUrl;
    has_changes = true;
  }
  engine::gui::name_last_item("api-local");
  draw::space(20.0f);
}

}  // namespace game::ui::menu::settings
