// The Keybinds tab: the keyboard and mouse bindings of the player's actions, each changed by a key
// capture, and the gamepad notice.

#include <imgui_internal.h>

#include <algorithm>

#include "game/input/keybindings.hpp"
#include "game/ui/menu/settings/tabs.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::settings {
namespace {

using themes::tovrin::ThemePalette;
namespace helpers = themes::tovrin::ui_helpers;
using locales::locale_key;

constexpr float kBindingWidth = 120.0f;
constexpr float kBindingHeight = 25.0f;
constexpr std::string_view kPressAnyKey = "Press any key...";
constexpr std::string_view kUnbound = "Unbound";

// A click of `button` in this frame outside every widget: released now, pressed without moving
// away, and neither the press nor the release on something that reacts to the pointer (a button,
// a tab, a slider, the scroll bar), so that clicking Save, another tab or another binding during a
// capture binds nothing.
bool clicked_outside_widgets(int button) {
  const ImGuiContext& g = *GImGui;
  const ImGuiIO& io = g.IO;
  if (!io.MouseReleased[button]) return false;
  const float threshold = io.MouseDragThreshold;
  // The GUI keeps the greatest drag distance squared, hence the squared threshold: with 6 pixels,
  // a press that strayed more than 36 squared pixels is a drag, even if it came back.
  if (io.MouseDragMaxDistanceSqr[button] > threshold * threshold) return false;
  // The IDs of the previous frame are needed too. A button gives up its active ID on release, and
  // widgets drawn later in this frame, such as Save, have not yet claimed the hover.
  return g.HoveredId == 0 && g.HoveredIdPreviousFrame == 0 && g.ActiveId == 0 && g.ActiveIdPreviousFrame == 0;
}

// The name of the first key held down in the GUI's input of this frame that has one.
std::optional<std::string> held_key_name() {
  const ImGuiIO& io = ImGui::GetIO();
  for (int key = 0; key < IM_ARRAYSIZE(io.KeysDown); ++key) {
    if (!io.KeysDown[key]) continue;
    // A held key without a name is passed over, and the search goes on to the next one. With
    // several named keys down, the lowest index wins.
    if (auto name = input::keycode_to_string(static_cast<engine::input::KeyCode>(key))) return name;
  }
  return std::nullopt;
}

// The capture step of a frame in which the tab is shown.
void capture(SettingsUiState& state) {
  if (!state.capturing_action) return;
  // binding_row sets the delay to 2 and this step runs later in the same frame: 2 becomes 1 in the
  // frame of the click, 1 becomes 0 in the next, and input is read from the third. The click that
  // opened the capture is thus not taken as the binding.
  if (state.capture_delay > 0) {
    --state.capture_delay;
    return;
  }
  std::optional<std::string> name = held_key_name();
  // Keys come first; mouse buttons are tried only when no named key is held and the action accepts
  // them. For a movement action a click leaves the capture waiting.
  if (!name && takes_mouse_buttons(*state.capturing_action)) {
    static constexpr std::pair<int, std::string_view> kButtons[] = {
        {ImGuiMouseButton_Left, "MouseLeft"}, {ImGuiMouseButton_Right, "MouseRight"}, {ImGuiMouseButton_Middle, "MouseMiddle"}};
    for (const auto& [button, button_name] : kButtons) {
      if (clicked_outside_widgets(button)) {
        name = std::string(button_name);
        break;
      }
    }
  }
  // Nothing usable was pressed, so the capture stays open for the next frame.
  if (!name) return;
  // The name goes into the working copy, not the stored settings; Save or Reset decides what
  // becomes of it.
  if (auto bound = state.keyboard.find(*state.capturing_action); bound != state.keyboard.end()) {
    bound->second = *name;
    state.has_changes = true;
  }
  state.capturing_action.reset();
  state.capture_delay = 0;
}

// Draws the label at the left and the binding's button at the right edge. A click starts a capture
// for `action`, replacing one that waits for another action, as there is a single
// capturing_action.
void binding_row(const engine::gui::GuiContext& gui, const std::string& label, std::string_view action,
                 SettingsUiState& state) {
  const bool capturing = state.capturing_action && *state.capturing_action == action;
  std::string text;
  if (capturing) {
    text = kPressAnyKey;
  } else if (auto bound = state.keyboard.find(std::string(action)); bound != state.keyboard.end()) {
    text = bound->second;
  } else {
    text = kUnbound;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  // The button grows with its text: 130 wide with a padding of 4 on each side gives 138, while a
  // short key name keeps the minimum of 120.
  const ImVec2 size(std::max(kBindingWidth, ImGui::CalcTextSize(text.c_str()).x + 2.0f * style.FramePadding.x),
                    std::max(kBindingHeight, ImGui::GetFrameHeight()));
  const float y = ImGui::GetCursorPosY();
  // Measured before the label is drawn, while the cursor is still at the row's left edge.
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  const float line = engine::gui::text_size(gui, "Ag", {16.0f, engine::gui::FontFamily::Proportional}).y;
  ImGui::SetCursorPosY(y + std::max(0.0f, (size.y - line) * 0.5f));
  engine::gui::label(gui, label, {16.0f, engine::gui::FontFamily::Proportional}, ThemePalette::beige);
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(right - size.x, y));
  // The action is part of the ID because two actions may show the same key or both be unbound.
  const std::string id = text + "##" + std::string(action);
  // A click on the row already being captured does not restart the delay.
  if (ImGui::Button(id.c_str(), size) && !capturing) {
    state.capturing_action = std::string(action);
    state.capture_delay = 2;
  }
  engine::gui::name_last_item("keybind-" + std::string(action));
}

}  // namespace

// Rows of one section must stand together, because show_keybind_settings prints a title each time
// the section changes. The last field is the key looked up in the keyboard bindings, so it must
// match the name stored there.
const std::array<BindingRow, 17>& binding_rows() {
  static const std::array<BindingRow, 17> rows{{
      {locale_key("movement"), locale_key("move-forward"), std::nullopt, "move_up"},
      {locale_key("movement"), locale_key("move-backward"), std::nullopt, "move_down"},
      {locale_key("movement"), locale_key("move-left"), std::nullopt, "move_left"},
      {locale_key("movement"), locale_key("move-right"), std::nullopt, "move_right"},
      {locale_key("combat"), locale_key("melee-attack"), std::nullopt, "melee"},
      {locale_key("combat"), locale_key("block"), std::nullopt, "block"},
      {locale_key("combat"), locale_key("use-ability"), std::nullopt, "ability"},
      {locale_key("combat"), locale_key("dash"), std::nullopt, "dash"},
      {locale_key("combat"), locale_key("meditate"), std::nullopt, "meditate"},
      {locale_key("spell-selection"), locale_key("spell-slot"), 1, "spell_1"},
      {locale_key("spell-selection"), locale_key("spell-slot"), 2, "spell_2"},
      {locale_key("spell-selection"), locale_key("spell-slot"), 3, "spell_3"},
      {locale_key("spell-selection"), locale_key("spell-slot"), 4, "spell_4"},
      {locale_key("item-slots"), locale_key("item-slot"), 1, "slot_1"},
      {locale_key("item-slots"), locale_key("item-slot"), 2, "slot_2"},
      {locale_key("item-slots"), locale_key("item-slot"), 3, "slot_3"},
      {locale_key("item-slots"), locale_key("item-slot"), 4, "slot_4"},
  }};
  return rows;
}

// The four movement actions accept keys only; other names, unknown ones included, accept mouse
// buttons as well.
bool takes_mouse_buttons(std::string_view action) {
  return action != "move_up" && action != "move_down" && action != "move_left" && action != "move_right";
}

// Draws the keyboard panel from binding_rows, then the gamepad notice, and finally advances the
// capture. The boxes are ended by hand, so that each is closed before the next part starts.
void show_keybind_settings(const engine::gui::GuiContext& gui, SettingsUiState& state,
                           const engine::fluent::Localization& l10n) {
  // Measured once, so both panels get the same width: a region of 820 gives 780, with 20 free on
  // each side.
  const float width = std::max(0.0f, ImGui::GetContentRegionAvail().x - 40.0f);
  auto centre = [&] {
    const float available = ImGui::GetContentRegionAvail().x;
    if (available > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
  };

  centre();
  helpers::FramedBox keyboard("keyboard-panel", width, 0.0f);
  draw::tab_title(gui, l10n.format("keyboard-controls"));
  std::string_view section;
  for (const BindingRow& row : binding_rows()) {
    // The section starts out empty, so the first row prints its title without the gap that
    // separates later sections.
    if (row.section != section) {
      if (!section.empty()) draw::space(20.0f);
      section = row.section;
      draw::section(gui, l10n.format(section));
    }
    std::string label = l10n.format(row.label);
    // Numbered rows share one text key and differ by this suffix, as with the four spell slots.
    if (row.number) label += " " + std::to_string(*row.number);
    binding_row(gui, label, row.action, state);
    draw::space(5.0f);
  }
  draw::space(20.0f);
  keyboard.end();

  draw::space(30.0f);
  centre();
  helpers::FramedBox gamepad("gamepad-panel", width, 0.0f);
  const std::string soon = l10n.format("coming-soon");
  helpers::header(gui, l10n.format("gamepad-controls"), std::string_view(soon));
  draw::space(20.0f);
  draw::text(gui, l10n.format("gamepad-customization-future"), 16.0f, draw::kNote);
  draw::space(20.0f);
  gamepad.end();

  // Runs after the rows, so that their hover and active IDs are known when a mouse click is
  // judged.
  capture(state);
}

}  // namespace game::ui::menu::settings
