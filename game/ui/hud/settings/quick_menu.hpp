#pragma once
// The in-match quick menu: Escape or the "⚙ Menu (ESC)" button at the lower right opens and
// closes a small centred window with Resume, Settings (the settings screen over the match),
// Disconnect (back to the main menu; a networked client says goodbye first) and Quit game. Escape
// pressed while the chat's line is open belongs to the chat: it closes the line and leaves the
// menu as it is.

#include <optional>

#include "core/network/client_replication.hpp"
#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/app/exit.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "engine/input/devices.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::ui::hud::settings {

struct SettingsState {
  bool is_open = false;
};

// Each frame: Escape flips the menu.
void toggle_quick_menu(engine::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                       engine::ResMut<SettingsState> state);

// Each frame: the corner button that flips the menu.
void settings_button(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<SettingsState> state,
                     engine::Res<engine::fluent::Localization> l10n);

// Each frame while open: the menu's window and its four actions.
void quick_menu_window(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<SettingsState> state,
                       engine::EventWriter<engine::AppExit> exits, engine::NextState<menu::MenuState>& next_menu,
                       engine::NextState<mechanics_core::state::AppState>& next_app,
                       std::optional<engine::ResMut<mechanics_core::network::UdpClientTransport>> transport,
                       engine::Res<engine::fluent::Localization> l10n);

struct SettingsPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud::settings
