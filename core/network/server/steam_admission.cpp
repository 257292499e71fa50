#include "core/network/server/steam_admission.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace mechanics_core::network::server {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network::server"};

using engine::http::HttpResponse;
using engine::http::HttpResponseError;
using engine::http::status_text;

void disconnect(UdpServerTransport* transport, uint64_t client_id) {
  if (transport && transport->server) transport->server->disconnect(client_id);
}

// Disconnects the client and forgets its admission; the transport's report of the departure
// then clears the rest (handle_disconnections).
void turn_away(AdmissionContext& context, uint64_t client_id) {
  disconnect(context.transport, client_id);
  context.pending.entries.erase(client_id);
  context.under_way.end(client_id);
}

bool in_a_team(const team::Teams& teams, std::string_view steam_id) {
  for (const team::Team& team : teams.teams) {
    for (const team::TeamMember& member : team.members) {
      if (member.id == steam_id) return true;
    }
  }
  return false;
}

engine::Duration elapsed_since(engine::Duration now, engine::Duration start) {
  return now > start ? now - start : engine::Duration::zero();
}

engine::http::Request steam_request(const SteamWebApi& api, const std::string& target) {
  engine::http::Request request = engine::http::Request::get(api.base_address + target);
  request.connect_timeout = api.connect_timeout;
  request.timeout = api.request_timeout;
  return request;
}

void request_player_summaries(engine::Commands& commands, const SteamWebApi& api, const std::string& key,
                              SummariesRequest request) {
  const engine::Entity entity =
      commands.spawn(engine::http::HttpRequest{steam_request(api, player_summaries_target(key, request.steam_id))}).id();
  commands.entity(entity)
      .observe([request](engine::Trigger<HttpResponse> reply, std::optional<engine::ResMut<UdpServerTransport>> transport,
                         engine::ResMut<PendingAuthenticatedPlayers> pending, engine::ResMut<state::OnlinePlayers> online,
                         engine::ResMut<team::Teams> teams, engine::ResMut<AdmissionsUnderWay> under_way,
                         engine::Res<engine::Clocks> clocks, engine::EventWriter<SpawnPlayerEvent> spawns) {
        AdmissionContext context{transport ? &**transport : nullptr, *pending, *online, *teams, *under_way,
                                 clocks->unix_now()};
        handle_player_summaries(request, *reply, context, spawns);
      })
      .observe([request](engine::Trigger<HttpResponseError> failure,
                         std::optional<engine::ResMut<UdpServerTransport>> transport,
                         engine::ResMut<PendingAuthenticatedPlayers> pending, engine::ResMut<state::OnlinePlayers> online,
                         engine::ResMut<team::Teams> teams, engine::ResMut<AdmissionsUnderWay> under_way,
                         engine::Res<engine::Clocks> clocks) {
        AdmissionContext context{transport ? &**transport : nullptr, *pending, *online, *teams, *under_way,
                                 clocks->unix_now()};
        handle_player_summaries_failure(request, *failure, context);
      });
}

// Admits a client whose display name is known: its team member records the connection, its
// pending entry goes, and the store is asked to spawn its player.
void admit(const SummariesRequest& request, const std::string& name, AdmissionContext& context,
           engine::EventWriter<SpawnPlayerEvent>& spawns) {
  context.teams.update_player_connection(request.steam_id, request.client_id, name);
  context.pending.entries.erase(request.client_id);
  context.under_way.end(request.client_id);
  spawns.send(SpawnPlayerEvent{request.client_id, name, request.steam_id + "@steam"});
}

}  // namespace

uint64_t AdmissionsUnderWay::begin(uint64_t client_id, engine::Duration now) {
  clients[client_id] = Admission{++last_number, now};
  return last_number;
}

bool AdmissionsUnderWay::is_current(uint64_t client_id, uint64_t number) const {
  const auto it = clients.find(client_id);
  return it != clients.end() && it->second.number == number;
}

void start_ticket_check(engine::Commands& commands, const SteamConfig& config, const SteamWebApi& api,
                        uint64_t client_id, std::span<const uint8_t> ticket, uint64_t admission) {
  const std::string target = ticket_check_target(config.web_api_key, config.app_id, hex_lower(ticket));
  logger.info("Starting Steam authentication for client {}", client_id);
  const TicketCheck check{config.web_api_key, client_id, admission};
  const engine::Entity entity = commands.spawn(engine::http::HttpRequest{steam_request(api, target)}).id();
  commands.entity(entity)
      .observe([check](engine::Trigger<HttpResponse> reply, std::optional<engine::ResMut<UdpServerTransport>> transport,
                       engine::ResMut<PendingAuthenticatedPlayers> pending, engine::ResMut<state::OnlinePlayers> online,
                       engine::ResMut<team::Teams> teams, engine::ResMut<AdmissionsUnderWay> under_way,
                       engine::Res<engine::Clocks> clocks, engine::Res<SteamWebApi> steam, engine::Commands commands) {
        AdmissionContext context{transport ? &**transport : nullptr, *pending, *online, *teams, *under_way,
                                 clocks->unix_now()};
        handle_ticket_verdict(check, *reply, context, commands, *steam);
      })
      .observe([check](engine::Trigger<HttpResponseError> failure,
                       std::optional<engine::ResMut<UdpServerTransport>> transport,
                       engine::ResMut<PendingAuthenticatedPlayers> pending, engine::ResMut<state::OnlinePlayers> online,
                       engine::ResMut<team::Teams> teams, engine::ResMut<AdmissionsUnderWay> under_way,
                       engine::Res<engine::Clocks> clocks) {
        AdmissionContext context{transport ? &**transport : nullptr, *pending, *online, *teams, *under_way,
                                 clocks->unix_now()};
        handle_ticket_check_failure(check, *failure, context);
      });
}

void handle_ticket_verdict(const TicketCheck& check, const HttpResponse& reply, AdmissionContext& context,
                           engine::Commands& commands, const SteamWebApi& api) {
  const uint64_t client = check.client_id;
  logger.info("Steam API Response Status: {} for client {}", status_text(reply.status), client);
  if (!context.under_way.is_current(client, check.admission)) {
    logger.warn("Client {} is gone, ignoring its Steam authentication response", client);
    return;
  }
  if (reply.status < 200 || reply.status > 299) {
    logger.error("Steam API request failed with status {} for client {}", status_text(reply.status), client);
    turn_away(context, client);
    return;
  }
  auto verdict = read_steam_auth_response(reply.body);
  if (!verdict) {
    logger.error("Failed to parse Steam API response for client {}: {}", client, verdict.error().message);
    logger.error("Response status: {}", status_text(reply.status));
    turn_away(context, client);
    return;
  }
  const SteamAuthResponseInner& response = verdict->response;
  if (response.params) {
    const SteamAuthParams& params = *response.params;
    if (params.result != "OK") {
      logger.error("Steam authentication failed for client {}: result = {}", client, params.result);
      turn_away(context, client);
      return;
    }
    logger.info("Steam authentication successful for client {} with SteamID: {}", client, params.steamid);
    logger.info("VAC banned: {}, Publisher banned: {}", params.vacbanned, params.publisherbanned);

    if (!in_a_team(context.teams, params.steamid)) {
      logger.warn("Player {} (SteamID: {}) not in any team - disconnecting", client, params.steamid);
      turn_away(context, client);
      return;
    }
    logger.info("Player {} (SteamID: {}) passed whitelist check", client, params.steamid);

    const std::string email = params.steamid + "@steam";
    if (const std::optional<uint64_t> older = context.online.client_of(email)) {
      logger.warn("Player {} (SteamID: {}) already connected with client ID {} - disconnecting old connection", client,
                  params.steamid, *older);
      disconnect(context.transport, *older);
      context.online.remove_by_client(*older);
      context.teams.disconnect_player(*older);
    }

    if (params.vacbanned || params.publisherbanned) {
      logger.warn("Rejecting banned player - SteamID: {}, VAC: {}, Publisher: {}", params.steamid, params.vacbanned,
                  params.publisherbanned);
      turn_away(context, client);
      return;
    }

    context.pending.entries[client] = PendingAuthentication{context.now, params.steamid};
    context.online.insert(client, email);
    request_player_summaries(commands, api, check.web_api_key, SummariesRequest{params.steamid, client, check.admission});
    return;
  }
  if (response.error) {
    logger.error("Steam authentication failed for client {}: {} - {}", client, response.error->errorcode,
                 response.error->errordesc);
    turn_away(context, client);
    return;
  }
  logger.error("Steam authentication failed for client {} - no params or error in response", client);
  turn_away(context, client);
}

void handle_ticket_check_failure(const TicketCheck& check, const HttpResponseError& failure, AdmissionContext& context) {
  if (!context.under_way.is_current(check.client_id, check.admission)) return;
  logger.error("Steam authentication request for client {} got no reply: {}", check.client_id, failure.description);
  turn_away(context, check.client_id);
}

void handle_player_summaries(const SummariesRequest& request, const HttpResponse& reply, AdmissionContext& context,
                             engine::EventWriter<SpawnPlayerEvent>& spawns) {
  const uint64_t client = request.client_id;
  if (!context.pending.entries.contains(client) || !context.under_way.is_current(client, request.admission)) {
    logger.warn("Client {} no longer pending authentication, ignoring username response", client);
    return;
  }
  if (reply.status < 200 || reply.status > 299) {
    if (reply.status == 429) {
      logger.warn("Steam username API rate limited for client {}, using SteamID as fallback", client);
      admit(request, request.steam_id, context, spawns);
      return;
    }
    logger.error("Steam username API request failed with status {} for client {}", status_text(reply.status), client);
    turn_away(context, client);
    return;
  }
  auto summaries = read_player_summaries_response(reply.body);
  if (!summaries) {
    logger.error("Failed to parse Steam username response for client {}: {}", client, summaries.error().message);
    turn_away(context, client);
    return;
  }
  const auto& players = summaries->response.players;
  if (players.empty()) {
    logger.error("No player data in Steam API response for client {}", client);
    turn_away(context, client);
    return;
  }
  const std::string& name = players.front().personaname;
  logger.info("Got Steam username: {} for SteamID: {} (client {})", name, request.steam_id, client);
  admit(request, name, context, spawns);
}

void handle_player_summaries_failure(const SummariesRequest& request, const HttpResponseError& failure,
                                     AdmissionContext& context) {
  const uint64_t client = request.client_id;
  if (!context.pending.entries.contains(client) || !context.under_way.is_current(client, request.admission)) return;
  logger.error("Steam username request for client {} got no reply: {}", client, failure.description);
  turn_away(context, client);
}

void cleanup_expired_auth_attempts(engine::ResMut<PendingAuthenticatedPlayers> pending,
                                   std::optional<engine::ResMut<UdpServerTransport>> transport,
                                   engine::Res<engine::Clocks> clocks) {
  const engine::Duration now = clocks->unix_now();
  std::vector<uint64_t> expired;
  for (const auto& [client, entry] : pending->entries) {
    if (elapsed_since(now, entry.start_time) > kPendingExpiry) {
      logger.warn("Steam authentication timeout for client {} (SteamID: {})", client, entry.steam_id);
      expired.push_back(client);
    }
  }
  for (uint64_t client : expired) {
    pending->entries.erase(client);
    disconnect(transport ? &**transport : nullptr, client);
    logger.info("Disconnected client {} due to Steam authentication timeout", client);
  }
}

void cleanup_stalled_admissions(engine::ResMut<AdmissionsUnderWay> under_way,
                                engine::ResMut<PendingAuthenticatedPlayers> pending,
                                std::optional<engine::ResMut<UdpServerTransport>> transport,
                                engine::Res<engine::Clocks> clocks) {
  const engine::Duration now = clocks->unix_now();
  std::vector<uint64_t> stalled;
  for (const auto& [client, admission] : under_way->clients) {
    if (elapsed_since(now, admission.connected_at) > kAdmissionDeadline) stalled.push_back(client);
  }
  for (uint64_t client : stalled) {
    logger.warn("Client {} not admitted within {} s of connecting - disconnecting", client, kAdmissionDeadline.as_secs());
    under_way->end(client);
    pending->entries.erase(client);
    disconnect(transport ? &**transport : nullptr, client);
  }
}

}  // namespace mechanics_core::network::server
