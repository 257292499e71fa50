#pragma once
// The lobby screen, shown while the app is in the menu and the menu state is Lobby: who is in the
// lobby (the owner first, with the crown in the host's view), the game mode, the matchmaking
// progress, the region, and the buttons to play, cancel, invite and go back. Its texts are fixed
// English. It owns no data: it shows LobbyData and RegionTestState and acts through the lobby's
// events, the region test's event, the Steam overlay's invite dialog and the next menu state.
//
// The host picks the mode, presses PLAY! (with at least two members, while waiting) and may cancel
// while the lobby is queued; members see the mode and the lobby's region as text. Invite friends
// works while waiting. There is no remove button: Steam lobbies here cannot remove a member.
//
// The named items (TOVRIN_TEST_UI_ITEMS): "back", "mode-matchmaking", "mode-mix", "play",
// "cancel-matchmaking", "invite-friends", "region_selector" (its entries "region-<code>"),
// "test-regions", "region-progress", "region-latency", "region-line", "members_box" (its rows
// "member-<i>", the owner's "host-crown"), "settings_box", "lobby-status", "need-more-members",
// "cannot-invite".

#include <optional>

#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "game/lobby/lobby.hpp"
#include "game/network/regions.hpp"
#include "game/steam/plugin.hpp"
#include "game/ui/menu/menu_state.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::lobby {

// The animated dots of a waiting text: ".", "..", "..." and nothing, 30 frames each.
std::string_view loading_dots(uint64_t frame_count);
void show_loading_dots(const engine::gui::GuiContext& gui, const themes::tovrin::UiAnimationState& animation);

// The host's region panel: the selector, the test button or the test's progress, the chosen
// region's latency and the test's error.
void show_region_status_ui(const engine::gui::GuiContext& gui, network::RegionTestState& regions,
                           engine::EventWriter<network::StartLatencyTestEvent>& tests);

// Each frame on the lobby screen.
void show_lobby_ui(engine::ResMut<engine::gui::GuiContext> gui, engine::ResMut<game::lobby::LobbyData> lobby,
                   engine::EventWriter<game::lobby::LeaveLobbyEvent> leaves,
                   engine::EventWriter<game::lobby::StartMatchmakingEvent> starts,
                   engine::EventWriter<game::lobby::CancelMatchmakingEvent> cancels,
                   engine::ResMut<network::RegionTestState> regions, engine::NextState<MenuState>& next_menu,
                   std::optional<engine::Res<steam::SteamClient>> steam,
                   engine::Res<themes::tovrin::UiAnimationState> animation,
                   engine::EventWriter<network::StartLatencyTestEvent> tests);

// Resource: the player came back to the menu while in a lobby.
struct ReturnToLobby {
  bool pending = false;
};
// On entering the menu: a player still in a lobby goes back to the lobby screen (after the login
// has shown the main menu).
void note_lobby_on_menu(engine::Res<game::lobby::LobbyData> lobby, engine::ResMut<ReturnToLobby> back);
void return_to_lobby_screen(engine::ResMut<ReturnToLobby> back, engine::Res<game::lobby::LobbyData> lobby,
                            engine::NextState<MenuState>& next_menu);

struct LobbyUiPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::menu::lobby
