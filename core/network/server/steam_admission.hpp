#pragma once
// The Steam half of admitting a client: the ticket check request, Steam's verdict with the
// admission rules, the player summaries that give the display name and end in the spawn
// request, and the time limits that end an admission that stalls.
//
// For a client that brings a ticket, handle_connections begins its admission in
// PendingAuthenticatedPlayers and calls start_ticket_check: the ticket goes to
// AuthenticateUserTicket, and the reply reaches handle_ticket_verdict. The verdict is read
// strictly; then, in this order: the result must be "OK", the SteamID must be in a team, an
// older connection of the same player is turned away (its own admission, if it has one under
// way, ends with it), VAC- and publisher-banned players are turned away. An admitted client is
// marked accepted (its name is awaited from then on) and gets its pair in OnlinePlayers, and
// GetPlayerSummaries is asked for its name; handle_player_summaries then records the connection
// in Teams and writes SpawnPlayerEvent (with the SteamID as the name when Steam answers 429).
//
// Every admission ends through PendingAuthenticatedPlayers::end, in one of four ways: admitted
// (the spawn request), turned away (a refusal, a failed request, a time limit: the client is
// disconnected), or gone (handle_disconnections). Ends that never arrive by themselves:
//   - a request that gets no reply at all (name resolution, connection, TLS, its own time-out)
//     turns the client away at once;
//   - an admission whose name has not come more than 10 s after Steam accepted the ticket, or
//     that is not done more than 30 s after the client connected, is turned away by
//     cleanup_expired_auth_attempts.
// A reply for an admission that has ended (or whose client id has since been taken by a new
// connection) changes nothing: each admission has its own number, and replies carry it.
//
// The ticket, the Web API key and the request addresses (they hold the key) are never logged, on
// any path and at any level; a reader's description of an unreadable reply is logged with them
// blanked out, should Steam's reply quote the request.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/network/server/plugin.hpp"
#include "core/network/server/steam_web_api.hpp"
#include "core/network/server_replication.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/http/http.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/duration.hpp"

namespace mechanics_core::network::server {

// A client whose display name has not arrived this long after Steam accepted its ticket is turned away.
inline constexpr engine::Duration kPendingExpiry = engine::Duration::from_secs(10);
// A client with a ticket that is not admitted this long after connecting is turned away.
inline constexpr engine::Duration kAdmissionDeadline = engine::Duration::from_secs(30);

// Resource: the Steam Web API key and the Steam app id of the ticket check. The key is a secret:
// it is never logged.
struct SteamConfig {
  std::string web_api_key;
  std::string app_id;
};

// What a reply handler knows of the request it answers.
struct TicketCheck {
  std::string web_api_key;  // copied when the ticket request was made
  uint64_t client_id = 0;
  uint64_t admission = 0;
  std::string ticket_hex;  // these two only to blank them out of what is logged
  std::string target;
};
struct SummariesRequest {
  std::string steam_id;
  uint64_t client_id = 0;
  uint64_t admission = 0;
  std::string web_api_key;  // these two only to blank them out of what is logged
  std::string target;
};

// Sends the ticket check for a client whose admission `admission` has begun.
void start_ticket_check(engine::Commands& commands, const SteamConfig& config, const SteamWebApi& api,
                        uint64_t client_id, std::span<const uint8_t> ticket, uint64_t admission);

// The reply handlers, run on the request's entity with the whole world.
void handle_ticket_verdict(const TicketCheck& check, const engine::http::HttpResponse& reply, engine::World& world,
                           engine::Commands& commands);
void handle_player_summaries(const SummariesRequest& request, const engine::http::HttpResponse& reply,
                             engine::World& world);

// Ends an admission that is under way by turning its client away: the client is disconnected
// through the transport and its entry goes.
void turn_away(engine::World& world, uint64_t client_id);

// Per frame while the server runs: admissions whose name is overdue (more than 10 s since Steam
// accepted the ticket) or that are not done more than 30 s after connecting are turned away.
void cleanup_expired_auth_attempts(engine::World& world);

// `text` with every copy of each secret (and of its percent-encoded form) replaced by "***".
std::string blanked(std::string text, std::initializer_list<std::string_view> secrets);

}  // namespace mechanics_core::network::server
