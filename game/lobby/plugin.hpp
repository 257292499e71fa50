#pragma once
// The lobby: creating, entering and leaving a Steam lobby, following Steam's notifications about
// it, and LobbyPlugin, which registers these and the matchmaking systems (matchmaking.hpp).
//
// A creation sets the host's view at once (the local user alone, host, waiting); the lobby's id
// follows when Steam has answered. An entry sets the lobby's id at once and shows the lobby screen;
// the members follow from Steam's updates. Every update of the current lobby reads its owner and
// members again (the owner listed first) and brings a member to the lobby screen. A creation or an
// entry that Steam refuses leaves no lobby behind and shows the refusal as the lobby's error.
// Updates of a lobby the client is not in (any more) are ignored; a lobby whose creation the player
// left before it arrived is left on arrival.

#include <optional>

#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/http/http.hpp"
#include "game/lobby/lobby.hpp"
#include "game/settings/settings.hpp"
#include "game/steam/plugin.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::lobby {

// Run condition of the host's systems: the local user owns the lobby.
bool is_host(std::optional<engine::Res<LobbyData>> lobby);

void handle_create_lobby(engine::EventReader<CreateLobbyEvent> requests, engine::ResMut<LobbyData> lobby,
                         engine::ResMut<LobbyCreationResult> creation, engine::EventWriter<LobbyErrorEvent> errors,
                         std::optional<engine::Res<steam::SteamClient>> steam);

void handle_join_lobby(engine::EventReader<JoinLobbyEvent> requests, engine::ResMut<LobbyData> lobby,
                       engine::Res<LobbyCreationResult> creation, engine::ResMut<MatchmakingRequests> matchmaking,
                       engine::NextState<ui::menu::MenuState>& next_menu,
                       engine::NextState<mechanics_core::state::AppState>& next_app,
                       std::optional<engine::Res<settings::PersistedSettings>> settings,
                       std::optional<engine::Res<steam::SteamClient>> steam, engine::Commands commands);

void handle_leave_lobby(engine::EventReader<LeaveLobbyEvent> requests, engine::ResMut<LobbyData> lobby,
                        engine::ResMut<LobbyCreationResult> creation, engine::ResMut<MatchmakingRequests> matchmaking,
                        std::optional<engine::Res<settings::PersistedSettings>> settings,
                        std::optional<engine::Res<steam::SteamClient>> steam, engine::Commands commands);

void handle_lobby_update(engine::EventReader<LobbyUpdateEvent> updates, engine::ResMut<LobbyData> lobby,
                         engine::NextState<ui::menu::MenuState>& next_menu,
                         engine::NextState<mechanics_core::state::AppState>& next_app,
                         const engine::State<ui::menu::MenuState>& menu,
                         std::optional<engine::Res<steam::SteamClient>> steam);

void handle_kick_player(engine::EventReader<KickPlayerEvent> requests, engine::Res<LobbyData> lobby,
                        std::optional<engine::Res<steam::SteamClient>> steam);

void handle_lobby_errors(engine::EventReader<LobbyErrorEvent> errors, engine::ResMut<LobbyData> lobby);

// Takes what the completions left in the slot: the created lobby's id, or a refusal.
void check_lobby_creation_result(engine::ResMut<LobbyData> lobby, engine::ResMut<LobbyCreationResult> creation,
                                 std::optional<engine::Res<steam::SteamClient>> steam);

// On entering the menu from a match: the lobby's owner and members are read again; the host puts
// the lobby back to waiting (the status, server and queue keys cleared), so that it can queue and
// invite again and a late joiner is not sent to the old server.
void return_lobby_to_waiting(engine::ResMut<LobbyData> lobby, engine::ResMut<MatchmakingRequests> matchmaking,
                             std::optional<engine::Res<steam::SteamClient>> steam);

// Reads the lobby's owner and members from Steam (the owner first) into LobbyData; whether the
// local user is among them. Without Steam, false and nothing changes.
bool read_lobby_members(LobbyData& lobby, uint64_t lobby_id, const steam::Client& steam);

// The leave request of the host's queue: DELETE {api_url}/matchmaking/leave?lobby_id={id}.
std::optional<engine::http::Request> leave_queue_request(const settings::PersistedSettings* settings, uint64_t lobby_id,
                                                         std::string* error);

struct LobbyPlugin {
  void build(engine::App& app);
};

}  // namespace game::lobby
