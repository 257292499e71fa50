#pragma once
// Matchmaking through the lobby. The host queues the whole lobby with the backend, polls the queue
// every two seconds, and asks for the match's server once the queue is ready; it publishes each
// step in the lobby data (keys below), which Steam copies to every member. Every member, the host
// included, reads the keys each frame into LobbyData::status and connects to the match server when
// they say it is ready.
//
//   status       "waiting", "finding_match", "match_found", "server_deploying", "server_ready",
//                "failed"
//   mode         "Matchmaking" or "Mix"
//   region       the region code the lobby queued with
//   queue_id     the backend's queue (empty: none)
//   queue_state  the queue's state as joined ("Searching", ...)
//   match_id     the match the queue was placed in (empty: none)
//   server_ip    the match server's address
//   server_port  its UDP port, in decimal
//
// The host never polls an old queue or asks for an old match again: each start, cancel, failure
// and return from a match begins a new round of requests, and replies of earlier rounds, of another
// queue or of another match are dropped; at most one poll is awaited at a time. A join that fails
// (cannot be built, refused, unreadable, unanswered) fails the lobby for every member.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/state/app_state.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/http/http.hpp"
#include "game/lobby/lobby.hpp"
#include "game/network/client.hpp"
#include "game/network/regions.hpp"
#include "game/settings/settings.hpp"
#include "game/steam/plugin.hpp"
#include "game/ui/menu/auth/auth.hpp"
#include "models/matchmaking.hpp"

namespace game::lobby {

// One queue player per lobby member, in member order: the Steam id in decimal and the persona
// name as the alias.
std::vector<shared::models::matchmaking::QueuePlayer> collect_queue_players(std::span<const LobbyMember> members);

// A lobby data value: none when missing, empty or not UTF-8.
std::optional<std::string> lobby_value(const steam::Client& steam, uint64_t lobby_id, std::string_view key);

// The status that the lobby's keys give, from the current one.
LobbyStatus status_from_keys(const steam::Client& steam, uint64_t lobby_id, const LobbyStatus& current);

void handle_start_matchmaking(engine::EventReader<StartMatchmakingEvent> requests, engine::ResMut<LobbyData> lobby,
                              engine::ResMut<MatchmakingRequests> matchmaking,
                              std::optional<engine::Res<settings::PersistedSettings>> settings,
                              engine::Res<network::RegionTestState> regions,
                              std::optional<engine::Res<steam::SteamClient>> steam, engine::Commands commands);

void handle_cancel_matchmaking(engine::EventReader<CancelMatchmakingEvent> requests, engine::ResMut<LobbyData> lobby,
                               engine::ResMut<MatchmakingRequests> matchmaking,
                               std::optional<engine::Res<settings::PersistedSettings>> settings,
                               engine::Commands commands);

void host_poll_matchmaking_status(engine::Res<engine::Time<>> time, engine::ResMut<HostPollingTimer> timer,
                                  engine::Res<LobbyData> lobby, engine::ResMut<MatchmakingRequests> matchmaking,
                                  std::optional<engine::Res<settings::PersistedSettings>> settings,
                                  std::optional<engine::Res<steam::SteamClient>> steam, engine::Commands commands);

void read_lobby_kv_and_connect(engine::ResMut<LobbyData> lobby, engine::ResMut<network::RegionTestState> regions,
                               engine::EventWriter<network::Client> connects,
                               engine::NextState<mechanics_core::state::AppState>& next_app,
                               std::optional<engine::Res<ui::menu::auth::AuthData>> auth,
                               std::optional<engine::Res<steam::SteamClient>> steam);

// The observer of the leave request that the host sends when it leaves a queued lobby.
void handle_leave_queue_reply(engine::Trigger<engine::http::HttpResponse> reply);

}  // namespace game::lobby
