/*
 * Loads the server address into a resource before start-up and draws the editor that changes it.
 * While the editor is open the player types into the two texts in MainMenuData, not into the saved
 * address: edit copies the address into them, save parses them and stores the result, and cancel
 * leaves the saved address alone. The editing_server flag picks which of the two layouts is drawn
 * and also locks the menu's path buttons, so every way out of the editor must clear it.
 */
#include "game/ui/menu/main_menu/server_config.hpp"

#include <imgui_stdlib.h>

#include <algorithm>

#include "engine/log/log.hpp"
#include "game/ui/menu/main_menu/main_menu.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::main_menu {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::menu::main_menu"};

using themes::tovrin::ThemePalette;

constexpr engine::gui::FontId kBody{16.0f, engine::gui::FontFamily::Proportional};
// The upper limit of the clamp in show_server_editor; narrower boxes get shorter fields, down to
// 60.
constexpr float kFieldWidth = 220.0f;  // the text fields' width when the box has room for it

// A standard button with a hover text, named for the tests.
bool button(const std::string& label, std::string_view name, const std::string& hover) {
  bool clicked = ImGui::Button(label.c_str());
  engine::gui::name_last_item(name);
  // The text goes through "%s" so that a percent sign in a translation is not read as a format.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover.c_str());
  return clicked;
}

float button_width(const std::string& visible) {
  // This is the width ImGui gives a button with no explicit size. Pass only the visible text:
  // CalcTextSize would by default also measure a "###" suffix, which the button does not show.
  return ImGui::CalcTextSize(visible.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

// One row of the open editor: "Host:" and its field, the field starting at `field_x`.
void field_row(const engine::gui::GuiContext& gui, const std::string& caption, float field_x, const char* id,
               std::string_view name, std::string& text, float width) {
  float y = ImGui::GetCursorPosY();
  // The caption is lowered by the frame padding so that its text lines up with the text inside the
  // field; the field itself goes back to y.
  ImGui::SetCursorPosY(y + ImGui::GetStyle().FramePadding.y);
  engine::gui::label(gui, caption, kBody, ThemePalette::beige);
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(field_x, y));
  ImGui::SetNextItemWidth(width);
  // The ids start with "##", so ImGui draws no label beside the field. The std::string overload
  // resizes the text as the player types.
  ImGui::InputText(id, &text);
  engine::gui::name_last_item(name);
}

void save(MainMenuData& data, const engine::fluent::Localization& l10n, PersistedServerConfig& config) {
  // The port is parsed before anything changes, so a bad one leaves the saved address and the
  // typed texts as they were.
  std::optional<uint16_t> port = parse_port(data.port_input);
  if (!port) {
    data.menu_error = l10n.format("invalid-port");
    return;
  }
  // The host is taken as typed; whether it resolves is found out only when the player joins.
  ServerConfig next{data.host_input, *port};
  auto written = config.set(next);
  if (!written) {
    logger.error("Failed to persist server config: {}", written.error().message);
  } else {
    logger.info("Server configuration saved: {}:{}", next.host, next.port);
  }
  data.editing_server = false;
  data.menu_error.reset();
}

}  // namespace

std::filesystem::path server_config_path(const cli::Cli& cli) {
  const cli::command::Client* client = cli.client();
  std::filesystem::path base = client ? std::filesystem::path(client->state) : std::filesystem::path("local");
  return base / "state" / "server_config.json";
}

engine::Result initialize_session_state(engine::Commands commands, engine::Res<cli::Cli> cli) {
  auto config = PersistedServerConfig::build("server config", engine::persist::Format::Json, server_config_path(*cli),
                                             ServerConfig{});
  // The resource is inserted only after a successful load, so a failure leaves none behind.
  if (!config) return engine::Error{"failed to initialize server config: " + config.error().message};
  commands.insert_resource(std::move(*config));
  return {};
}

std::optional<uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Catches both an empty text and a lone "+". Only one sign is removed, so "++1" fails in the
  // loop.
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Tested after each digit, not at the end: the value is at most 65535 before a step and so at
    // most 655359 after it, and no length of input can overflow 32 bits. "00080" gives 80, while
    // "65536" is refused at its last digit.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

void show_server_editor(const engine::gui::GuiContext& gui, float width, MainMenuData& data,
                        const engine::fluent::Localization& l10n, PersistedServerConfig& config) {
  namespace helpers = themes::tovrin::ui_helpers;
  helpers::FramedBox box("server_box", width, 0.0f);
  const ImGuiStyle& style = ImGui::GetStyle();
  float inner = ImGui::GetContentRegionAvail().x;

  // The buttons at the right end of the row: their texts and widths first, to size the fields.
  const std::string edit_label = l10n.format("edit") + "###edit-server";
  const std::string save_label = "\xE2\x9C\x93###save-server";     // ✓
  const std::string cancel_label = "\xE2\x9C\x96###cancel-server";  // ✖
  // Measured for the layout being drawn: two symbol buttons with a gap, or the single edit button.
  float buttons = data.editing_server
                      ? button_width("\xE2\x9C\x93") + style.ItemSpacing.x + button_width("\xE2\x9C\x96")
                      : button_width(l10n.format("edit"));

  // Left: the caption and the address, or the two fields.
  ImGui::BeginGroup();
  engine::gui::label(gui, l10n.format("dedicated-server"), kBody, ThemePalette::gold);
  if (!data.editing_server) {
    const ServerConfig& saved = config.get();
    engine::gui::label(gui, saved.host + ":" + std::to_string(saved.port), kBody, ThemePalette::beige);
  } else {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ThemePalette::shadow_black.to_vec4());
    std::string host_caption = l10n.format("host") + ":";
    std::string port_caption = l10n.format("port") + ":";
    float captions = std::max(engine::gui::text_size(gui, host_caption, kBody).x,
                              engine::gui::text_size(gui, port_caption, kBody).x);
    // Both fields start after the wider caption, so they line up in every language.
    float field_x = ImGui::GetCursorPosX() + captions + style.ItemSpacing.x;
    // With inner 480, captions 40, buttons 60 and spacing 8 there is room for 480 - 40 - 60 - 24 =
    // 356, which is cut to 220; with inner 200 the field gets 76.
    float field_width = std::clamp(inner - captions - buttons - 3.0f * style.ItemSpacing.x, 60.0f, kFieldWidth);
    field_row(gui, host_caption, field_x, "##host", "host-input", data.host_input, field_width);
    field_row(gui, port_caption, field_x, "##port", "port-input", data.port_input, field_width);
    ImGui::PopStyleColor();
  }
  ImGui::EndGroup();
  // Read straight after EndGroup, since the next item drawn would replace the rectangle.
  ImVec2 row_min = ImGui::GetItemRectMin();
  ImVec2 row_max = ImGui::GetItemRectMax();
  // Kept because the buttons are placed by absolute position and move the cursor away from the
  // flow.
  ImVec2 after_row = ImGui::GetCursorScreenPos();

  // Right: the buttons from the right end leftwards, centred on the row's height.
  float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  float button_height = ImGui::GetFrameHeight();
  // A row from 100 to 140 and a button 20 high give y = 110.
  float y = (row_min.y + row_max.y - button_height) * 0.5f;
  // Each call moves right to the left edge of the button it places, so buttons are laid out from
  // right to left and the caller takes off the gap between them. From 480, with widths of 24 and a
  // gap of 8, they start at 456 and 424.
  auto place = [&](const std::string& visible) {
    right -= button_width(visible);
    ImGui::SetCursorScreenPos(ImVec2(right, y));
  };
  if (!data.editing_server) {
    place(l10n.format("edit"));
    if (button(edit_label, "edit-server", "Edit server settings")) {
      data.editing_server = true;
      // Filled from the saved address on each opening, which also drops whatever a cancelled edit
      // left in the texts.
      data.host_input = config.get().host;
      data.port_input = std::to_string(config.get().port);
    }
  } else {
    place("\xE2\x9C\x93");
    // The click is only remembered here, so that cancel is still drawn in the frame in which save
    // is pressed.
    bool saved = button(save_label, "save-server", l10n.format("save"));
    right -= style.ItemSpacing.x;
    place("\xE2\x9C\x96");
    bool cancelled = button(cancel_label, "cancel-server", l10n.format("cancel"));
    if (saved) {
      save(data, l10n, config);
    } else if (cancelled) {
      data.editing_server = false;
      data.menu_error.reset();
    }
  }
  // Puts the cursor back below the left group before the box is closed, so that what follows does
  // not continue from the last button.
  ImGui::SetCursorScreenPos(after_row);
  box.end();
}

}  // namespace game::ui::menu::main_menu
