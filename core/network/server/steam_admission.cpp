/*
 * Carries a client from its ticket to its spawn request as a chain of two HTTP requests, each a
 * spawned entity whose observers hold a copy of what was asked. start_ticket_check sends the
 * first, handle_ticket_verdict applies the admission rules and sends the second, and
 * handle_player_summaries passes the name to admit. The handlers share only the world's resources,
 * and each looks its admission up by client id and number before it changes anything. Refusals go
 * through turn_away, which is also how cleanup_expired_auth_attempts ends admissions that take too
 * long.
 */
#include "core/network/server/steam_admission.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::server {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network::server"};

using engine::http::HttpResponse;
using engine::http::HttpResponseError;
using engine::http::status_text;

// Compares the exact text, so a SteamID counts as listed only when the team holds it in the same
// form in which Steam returns it.
bool in_a_team(const team::Teams& teams, std::string_view steam_id) {
  for (const team::Team& team : teams.teams) {
    for (const team::TeamMember& member : team.members) {
      if (member.id == steam_id) return true;
    }
  }
  return false;
}

// The wall clock can be set back while an admission waits. A start later than now counts as no
// time at all: with start at 100 s and now at 97 s the result is 0 s, and no limit is exceeded.
engine::Duration elapsed_since(engine::Duration now, engine::Duration start) {
  return now > start ? now - start : engine::Duration::zero();
}

engine::Duration wall_now(engine::World& world) { return world.resource<engine::Clocks>().unix_now(); }

// The admission a reply answers, if it is still under way.
const PendingAuthentication* answered(engine::World& world, uint64_t client_id, uint64_t admission) {
  // Null when the client has no admission or has a newer one: a reply that carries number 7 finds
  // nothing once the same client id has begun number 8.
  return world.resource<PendingAuthenticatedPlayers>().current(client_id, admission);
}

// Overloads on the request type let the one handle_no_reply template word its log line for both
// requests.
std::string_view request_name(const TicketCheck&) { return "Steam authentication request"; }
std::string_view request_name(const SummariesRequest&) { return "Steam username request"; }

// A transfer that ended without any reply: the client is turned away at once, unless its
// admission has ended meanwhile.
template <class Request>
void handle_no_reply(const Request& request, const HttpResponseError& failure, engine::World& world) {
  if (!answered(world, request.client_id, request.admission)) return;
  logger.error("{} for client {} got no reply: {}", request_name(request), request.client_id, failure.description);
  turn_away(world, request.client_id);
}

// Sends one Steam Web API request; its reply, or its failure, reaches the handlers of `Request`.
template <class Request>
void send_steam_request(engine::Commands& commands, const SteamWebApi& api, const std::string& target,
                        Request request) {
  // The base address has no trailing slash and the target starts with one, so plain concatenation
  // gives a well-formed address.
  engine::http::Request http = engine::http::Request::get(api.base_address + target);
  http.connect_timeout = api.connect_timeout;
  http.timeout = api.request_timeout;
  const engine::Entity entity = commands.spawn(engine::http::HttpRequest{std::move(http)}).id();
  // Both observers capture the request by value, because the caller's copy is gone by the time a
  // reply arrives.
  commands.entity(entity)
      .observe([request](engine::Trigger<HttpResponse> reply, engine::World& world, engine::Commands reply_commands) {
        // Decided at compile time: the handlers take different request types and parameters, so
        // the branch not taken would not compile for the other type.
        if constexpr (std::is_same_v<Request, TicketCheck>) {
          handle_ticket_verdict(request, *reply, world, reply_commands);
        } else {
          handle_player_summaries(request, *reply, world);
        }
      })
      .observe([request](engine::Trigger<HttpResponseError> failure, engine::World& world) {
        handle_no_reply(request, *failure, world);
      });
}

// Admits a client whose display name is known: its team member records the connection, its
// admission ends, and the store is asked to spawn its player.
void admit(engine::World& world, const SummariesRequest& request, const std::string& name) {
  world.resource_mut<team::Teams>()->update_player_connection(request.steam_id, request.client_id, name);
  // With the entry gone, neither another reply nor the clean-up finds this admission, so it yields
  // one spawn request.
  world.resource_mut<PendingAuthenticatedPlayers>()->end(request.client_id);
  world.send_event(SpawnPlayerEvent{request.client_id, name, request.steam_id + "@steam"});
}

}  // namespace

std::string blanked(std::string text, std::initializer_list<std::string_view> secrets) {
  auto blank = [&](std::string_view secret) {
    // An empty text is found at every position and each replacement lengthens the text, so the
    // loop below would never end.
    if (secret.empty()) return;
    // The search resumes after the asterisks just written, so it moves on even for a secret that
    // is itself "*". Blanking "ab" in "xabab" gives "x***ab", resumes at index 4 and ends with
    // "x******".
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  };
  // Secrets are blanked in the order given, so a longer one must come before those it contains.
  // With the key first, the request target would no longer be found whole and the rest of it would
  // stay in the text.
  for (std::string_view secret : secrets) {
    blank(secret);
    blank(percent_encode(secret));
  }
  return text;
}

// Also called for an older connection that may have no admission left; end then returns false,
// which is ignored. OnlinePlayers and Teams are not touched here, so a caller that needs them
// cleared does that itself.
void turn_away(engine::World& world, uint64_t client_id) {
  disconnect_client(world, client_id);
  world.resource_mut<PendingAuthenticatedPlayers>()->end(client_id);
}

void start_ticket_check(engine::Commands& commands, const SteamConfig& config, const SteamWebApi& api,
                        uint64_t client_id, std::span<const uint8_t> ticket, uint64_t admission) {
  const std::string ticket_hex = hex_lower(ticket);
  const std::string target = ticket_check_target(config.web_api_key, config.app_id, ticket_hex);
  logger.info("Starting Steam authentication for client {}", client_id);
  send_steam_request(commands, api, target, TicketCheck{config.web_api_key, client_id, admission, ticket_hex, target});
}

void handle_ticket_verdict(const TicketCheck& check, const HttpResponse& reply, engine::World& world,
                           engine::Commands& commands) {
  const uint64_t client = check.client_id;
  logger.info("Steam API Response Status: {} for client {}", status_text(reply.status), client);
  if (!answered(world, client, check.admission)) {
    logger.warn("Client {} is gone, ignoring its Steam authentication response", client);
    return;
  }
  if (reply.status < 200 || reply.status > 299) {
    logger.error("Steam API request failed with status {} for client {}", status_text(reply.status), client);
    turn_away(world, client);
    return;
  }
  auto verdict = read_steam_auth_response(reply.body);
  if (!verdict) {
    logger.error("Failed to parse Steam API response for client {}: {}", client,
                 blanked(verdict.error().message, {check.target, check.web_api_key, check.ticket_hex}));
    logger.error("Response status: {}", status_text(reply.status));
    turn_away(world, client);
    return;
  }
  const SteamAuthResponseInner& response = verdict->response;
  // The presence of params decides: an error beside it is not looked at, and a reply with neither
  // is refused too.
  if (!response.params) {
    if (response.error) {
      logger.error("Steam authentication failed for client {}: {} - {}", client, response.error->errorcode,
                   blanked(response.error->errordesc, {check.target, check.web_api_key, check.ticket_hex}));
    } else {
      logger.error("Steam authentication failed for client {} - no params or error in response", client);
    }
    turn_away(world, client);
    return;
  }

  const SteamAuthParams& params = *response.params;
  if (params.result != "OK") {
    logger.error("Steam authentication failed for client {}: result = {}", client,
                 blanked(params.result, {check.target, check.web_api_key, check.ticket_hex}));
    turn_away(world, client);
    return;
  }
  logger.info("Steam authentication successful for client {} with SteamID: {}", client, params.steamid);
  logger.info("VAC banned: {}, Publisher banned: {}", params.vacbanned, params.publisherbanned);

  auto& teams = *world.resource_mut<team::Teams>();
  // Comes before the step for older connections, so a player in no team is refused without
  // disturbing anyone in OnlinePlayers.
  if (!in_a_team(teams, params.steamid)) {
    logger.warn("Player {} (SteamID: {}) not in any team - disconnecting", client, params.steamid);
    turn_away(world, client);
    return;
  }
  logger.info("Player {} (SteamID: {}) passed whitelist check", client, params.steamid);

  // admit builds the same text for the spawn event, so a change of the suffix has to be made in
  // both places.
  const std::string email = params.steamid + "@steam";
  auto& online = *world.resource_mut<state::OnlinePlayers>();
  if (const std::optional<uint64_t> older = online.client_of(email)) {
    logger.warn("Player {} (SteamID: {}) already connected with client ID {} - disconnecting old connection", client,
                params.steamid, *older);
    // Wholly: an admission of the older connection still under way ends with it, so that no
    // reply in flight for it can admit it again in the new connection's place.
    turn_away(world, *older);
    // turn_away ended only the connection and the admission. These two calls clear the older
    // client's other records before the new client is inserted under the same email.
    online.remove_by_client(*older);
    teams.disconnect_player(*older);
  }

  // An older connection of this player is already gone at this point, so a banned player loses
  // both.
  if (params.vacbanned || params.publisherbanned) {
    logger.warn("Rejecting banned player - SteamID: {}, VAC: {}, Publisher: {}", params.steamid, params.vacbanned,
                params.publisherbanned);
    turn_away(world, client);
    return;
  }

  // Must be done before the reply is handled: handle_player_summaries ignores an admission that is
  // not accepted, and kPendingExpiry is counted from this moment.
  world.resource_mut<PendingAuthenticatedPlayers>()->accept(client, params.steamid, wall_now(world));
  online.insert(client, email);
  // The key is the one copied into the ticket check, so both requests of an admission use the same
  // key.
  const std::string target = player_summaries_target(check.web_api_key, params.steamid);
  send_steam_request(commands, world.resource<SteamWebApi>(), target,
                     SummariesRequest{params.steamid, client, check.admission, check.web_api_key, target});
}

void handle_player_summaries(const SummariesRequest& request, const HttpResponse& reply, engine::World& world) {
  const uint64_t client = request.client_id;
  const PendingAuthentication* admission = answered(world, client, request.admission);
  if (!admission || !admission->accepted()) {
    logger.warn("Client {} no longer pending authentication, ignoring username response", client);
    return;
  }
  if (reply.status < 200 || reply.status > 299) {
    // The one failure status that still admits. The ticket has been accepted and only the name is
    // missing, so the player with SteamID "100" is simply named "100".
    if (reply.status == 429) {
      logger.warn("Steam username API rate limited for client {}, using SteamID as fallback", client);
      admit(world, request, request.steam_id);
      return;
    }
    logger.error("Steam username API request failed with status {} for client {}", status_text(reply.status), client);
    turn_away(world, client);
    return;
  }
  auto summaries = read_player_summaries_response(reply.body);
  if (!summaries) {
    logger.error("Failed to parse Steam username response for client {}: {}", client,
                 blanked(summaries.error().message, {request.target, request.web_api_key}));
    turn_away(world, client);
    return;
  }
  const auto& players = summaries->response.players;
  // A reply can parse well and still list nobody, and front() below needs at least one entry.
  if (players.empty()) {
    logger.error("No player data in Steam API response for client {}", client);
    turn_away(world, client);
    return;
  }
  const std::string& name = players.front().personaname;
  logger.info("Got Steam username: {} for SteamID: {} (client {})", name, request.steam_id, client);
  admit(world, request, name);
}

void cleanup_expired_auth_attempts(engine::World& world) {
  const engine::Duration now = wall_now(world);
  // Clients are collected first because turn_away erases from the map that the loop walks, which
  // would invalidate its iterator.
  std::vector<uint64_t> expired, stalled;
  for (const auto& [client, entry] : world.resource<PendingAuthenticatedPlayers>().entries()) {
    // Both limits are strict, and a client lands in at most one list. One accepted 25 s after
    // connecting and looked at after 31 s has waited 6 s for its name, within 10 s, but exceeds
    // the 30 s deadline and counts as stalled. At exactly 10 s or 30 s it may still wait.
    if (entry.accepted() && elapsed_since(now, *entry.start_time) > kPendingExpiry) {
      logger.warn("Steam authentication timeout for client {} (SteamID: {})", client, entry.steam_id);
      expired.push_back(client);
    } else if (elapsed_since(now, entry.connected_at) > kAdmissionDeadline) {
      stalled.push_back(client);
    }
  }
  for (uint64_t client : expired) {
    turn_away(world, client);
    logger.info("Disconnected client {} due to Steam authentication timeout", client);
  }
  for (uint64_t client : stalled) {
    logger.warn("Client {} not admitted within {} s of connecting - disconnecting", client, kAdmissionDeadline.as_secs());
    turn_away(world, client);
  }
}

}  // namespace mechanics_core::network::server
