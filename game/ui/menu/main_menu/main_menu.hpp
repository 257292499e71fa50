#pragma once
// The main menu: the screen shown while the app is in the menu and the menu state is MainMenu.
// It greets the Steam user and offers the ways into a match (practice alone, a lobby with
// friends, the dedicated server kept in ServerConfig), the server-address editor, the settings
// and exit.
//
// The three paths need the Steam ticket and a closed address editor; until then they are faded
// and a grey line says why. Join resolves the saved host and port: an address that resolves
// becomes a connect request (game::network::Client with the ticket) and the app moves to Loading;
// one that does not resolve changes nothing. Practice writes StartLocalServerEvent, the lobby
// writes CreateLobbyEvent and shows the lobby screen, settings shows the settings screen, exit
// ends the program.

#include <optional>
#include <string>
#include <string_view>

#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/app/exit.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "game/lobby/lobby.hpp"
#include "game/network/client.hpp"
#include "game/network/practice.hpp"
#include "game/ui/menu/auth/auth.hpp"
#include "game/ui/menu/menu_error.hpp"
#include "game/ui/menu/menu_state.hpp"
#include "game/ui/menu/main_menu/server_config.hpp"
#include "models/matchmaking.hpp"

namespace game::ui::menu::main_menu {

// Resource: what the main menu keeps between frames. It is never reset: an open editor, an error
// line or an open dialog is still there when the player comes back to the menu.
struct MainMenuData {
  std::string host_input;  // the address editor's texts while it is open
  std::string port_input;
  std::optional<std::string> menu_error;          // the red line under the server box
  std::optional<std::string> disconnect_message;  // the last network error
  // The unfinished match the backend reported, and whether its lookup is in flight.
  std::optional<shared::models::matchmaking::MatchStatusResponse> active_match;
  bool checking_active_match = false;
  bool editing_server = false;
  bool show_disconnected = false;   // the disconnected dialog is open
  bool show_active_match = false;   // the match-in-progress dialog is open
};

// Whether the three paths into a match can be used: the Steam ticket is there and the address
// editor is closed.
bool paths_enabled(const auth::AuthData& auth, const MainMenuData& data);
// Why they cannot: "waiting-steam-auth" without a ticket, else "save-server-settings" while the
// editor is open; none when they can.
std::optional<std::string_view> paths_locked_reason(const auth::AuthData& auth, const MainMenuData& data);

// Each frame in the main menu: draws the screen and acts on its buttons.
void show_main_menu_ui(engine::ResMut<engine::gui::GuiContext> gui, engine::EventWriter<network::Client> connects,
                       engine::NextState<mechanics_core::state::AppState>& next_app, engine::NextState<MenuState>& next_menu,
                       engine::EventWriter<game::lobby::CreateLobbyEvent> lobbies,
                       engine::EventWriter<network::StartLocalServerEvent> practice, engine::Res<auth::AuthData> auth,
                       engine::ResMut<PersistedServerConfig> server_config, engine::ResMut<MainMenuData> data,
                       engine::EventWriter<engine::AppExit> exits, engine::Res<engine::fluent::Localization> l10n);

// Each frame in the main menu: a network error opens the disconnected dialog with "network error:
// " and its text; an invalid response becomes the error line "invalid response: " and its text.
void handle_menu_error(engine::EventReader<MenuErrorEvent> errors, engine::ResMut<MainMenuData> data);

struct MainMenuPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::menu::main_menu
