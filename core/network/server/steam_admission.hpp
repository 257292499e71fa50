#pragma once
// The Steam half of admitting a client: the ticket check request, Steam's verdict with the
// admission rules, the player summaries that give the display name and end in the spawn
// request, and the two clocks that end an admission that stalls.
//
// For a client that brings a ticket, handle_connections calls start_ticket_check: the ticket goes
// to AuthenticateUserTicket, and the reply reaches handle_ticket_verdict on the request's entity.
// The verdict is read strictly; then, in this order: the result must be "OK", the SteamID must be
// in a team, an older connection of the same player is dropped, VAC- and publisher-banned players
// are turned away. An admitted client gets a pending entry (PendingAuthenticatedPlayers) and its
// pair in OnlinePlayers, and GetPlayerSummaries is asked for its name; handle_player_summaries
// then records the connection in Teams and writes SpawnPlayerEvent (with the SteamID as the name
// when Steam answers 429).
//
// Ends of an admission that never arrive:
//   - a request that gets no reply at all (name resolution, connection, TLS, its own time-out)
//     turns the client away at once;
//   - cleanup_expired_auth_attempts turns away a client pending for more than 10 s;
//   - cleanup_stalled_admissions turns away a client not admitted 30 s after it connected.
// A reply for a client that has left meanwhile (or whose client id has since been taken by a
// new connection) changes nothing: each admission has its own number, and replies carry it.
//
// The ticket and the request addresses are never logged (the addresses hold the Web API key).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "core/network/server/plugin.hpp"
#include "core/network/server/steam_web_api.hpp"
#include "core/network/server_replication.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/http/http.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/duration.hpp"

namespace mechanics_core::network::server {

// A pending client whose display name has not arrived within this time is turned away.
inline constexpr engine::Duration kPendingExpiry = engine::Duration::from_secs(10);
// A client with a ticket that is not admitted within this time of connecting is turned away.
inline constexpr engine::Duration kAdmissionDeadline = engine::Duration::from_secs(30);

// Resource: the Steam Web API key and the Steam app id of the ticket check. The key is a secret:
// it is never logged.
struct SteamConfig {
  std::string web_api_key;
  std::string app_id;
};

// Resource: the clients with a ticket whose admission is under way, from their connection to
// their spawn request or their turning away, each with its admission number and the wall-clock
// time it connected.
struct AdmissionsUnderWay {
  struct Admission {
    uint64_t number = 0;
    engine::Duration connected_at;  // since the Unix epoch
  };
  std::unordered_map<uint64_t, Admission> clients;
  uint64_t last_number = 0;

  // Starts an admission for the client (replacing one it had) and returns its number.
  uint64_t begin(uint64_t client_id, engine::Duration now);
  // Whether the client's current admission is the one with this number.
  bool is_current(uint64_t client_id, uint64_t number) const;
  void end(uint64_t client_id) { clients.erase(client_id); }
};

// What a reply handler knows of the request it answers.
struct TicketCheck {
  std::string web_api_key;  // copied when the ticket request was made
  uint64_t client_id = 0;
  uint64_t admission = 0;
};
struct SummariesRequest {
  std::string steam_id;
  uint64_t client_id = 0;
  uint64_t admission = 0;
};

// What the reply handlers change. Built from their parameters.
struct AdmissionContext {
  UdpServerTransport* transport = nullptr;  // nullptr: nobody to disconnect
  PendingAuthenticatedPlayers& pending;
  state::OnlinePlayers& online;
  team::Teams& teams;
  AdmissionsUnderWay& under_way;
  engine::Duration now;  // wall clock since the Unix epoch
};

// Sends the ticket check for a client and attaches the handlers of its reply and of its failure.
void start_ticket_check(engine::Commands& commands, const SteamConfig& config, const SteamWebApi& api,
                        uint64_t client_id, std::span<const uint8_t> ticket, uint64_t admission);

void handle_ticket_verdict(const TicketCheck& check, const engine::http::HttpResponse& reply, AdmissionContext& context,
                           engine::Commands& commands, const SteamWebApi& api);
void handle_ticket_check_failure(const TicketCheck& check, const engine::http::HttpResponseError& failure,
                                 AdmissionContext& context);
void handle_player_summaries(const SummariesRequest& request, const engine::http::HttpResponse& reply,
                             AdmissionContext& context, engine::EventWriter<SpawnPlayerEvent>& spawns);
void handle_player_summaries_failure(const SummariesRequest& request, const engine::http::HttpResponseError& failure,
                                     AdmissionContext& context);

// Per frame while the server runs: pending entries older than 10 s, and admissions older than
// 30 s, are turned away.
void cleanup_expired_auth_attempts(engine::ResMut<PendingAuthenticatedPlayers> pending,
                                   std::optional<engine::ResMut<UdpServerTransport>> transport,
                                   engine::Res<engine::Clocks> clocks);
void cleanup_stalled_admissions(engine::ResMut<AdmissionsUnderWay> under_way,
                                engine::ResMut<PendingAuthenticatedPlayers> pending,
                                std::optional<engine::ResMut<UdpServerTransport>> transport,
                                engine::Res<engine::Clocks> clocks);

}  // namespace mechanics_core::network::server
