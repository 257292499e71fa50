#pragma once
// The screens that tell the player about connections:
//   - the connecting screen, while AppState is Connecting, with its cancel;
//   - the disconnected dialog over the main menu after a connection ended with an error;
//   - the match-in-progress dialog over the main menu when the backend reports an unfinished
//     match of the player's, with reconnect and abandon;
//   - the active-match lookup on each entry into the menu, whose reply opens that dialog.
// Both dialogs are drawn by show_main_menu_ui, centred on the screen; their state lives in
// MainMenuData.

#include <optional>

#include "core/state/app_state.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/gui/gui.hpp"
#include "engine/http/http.hpp"
#include "game/network/client.hpp"
#include "game/settings/settings.hpp"
#include "game/steam/plugin.hpp"
#include "game/ui/menu/auth/auth.hpp"
#include "game/ui/menu/main_menu/main_menu.hpp"
#include "game/ui/menu/menu_state.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::main_menu {

// Each frame while connecting: the waiting text and a cancel that returns to the main menu.
void show_connecting_ui(engine::ResMut<engine::gui::GuiContext> gui,
                        engine::ResMut<themes::tovrin::UiAnimationState> animation,
                        engine::NextState<mechanics_core::state::AppState>& next_app,
                        engine::NextState<MenuState>& next_menu, engine::Res<engine::fluent::Localization> l10n);

// The match-in-progress window (inside show_main_menu_ui, while show_active_match is set).
void draw_active_match_dialog(const engine::gui::GuiContext& gui, MainMenuData& data, const auth::AuthData& auth,
                              engine::EventWriter<network::Client>& connects,
                              engine::NextState<mechanics_core::state::AppState>& next_app,
                              const engine::fluent::Localization& l10n);

// The disconnected window (inside show_main_menu_ui, while show_disconnected is set).
void draw_disconnected_dialog(const engine::gui::GuiContext& gui, MainMenuData& data,
                              const engine::fluent::Localization& l10n);

// On entering the menu, with Steam: asks the backend for an unfinished match of this player's
// (GET {api_url}/matchmaking/find?steamid={id}).
void check_for_active_match(engine::ResMut<MainMenuData> data, std::optional<engine::Res<settings::PersistedSettings>> settings,
                            std::optional<engine::Res<steam::SteamClient>> steam, engine::Commands commands);

// The lookup's reply: an active match with an id is kept and its dialog opened; anything else
// is dropped. Either way the lookup is no longer in flight.
void handle_active_match_response(engine::Trigger<engine::http::HttpResponse> reply, engine::ResMut<MainMenuData> data);
void handle_active_match_failure(engine::Trigger<engine::http::HttpResponseError> failure,
                                 engine::ResMut<MainMenuData> data);

}  // namespace game::ui::menu::main_menu
