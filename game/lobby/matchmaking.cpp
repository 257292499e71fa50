/*
 * Takes a queued lobby from the host's request to the match server, with HTTP replies handled in
 * observers instead of waited for. Each request's observers capture the round, the poll id or both
 * by value and compare them with MatchmakingRequests when the answer comes, since the state may
 * have moved on by then. The host's progress goes out as lobby keys, and read_lobby_kv_and_connect
 * turns the keys back into LobbyData::status. That status in turn gates the polling, so what the
 * host publishes comes back to steer the host as well.
 */
#include "game/lobby/matchmaking.hpp"

#include <charconv>
#include <string>

#include "engine/json/writer.hpp"
#include "engine/log/log.hpp"
#include "engine/wire/reader.hpp"
#include "game/lobby/plugin.hpp"

namespace game::lobby {
namespace {

inline constexpr engine::log::Logger logger{"game::lobby"};

namespace mm = shared::models::matchmaking;
namespace http = engine::http;
using mechanics_core::state::AppState;

using steam::client_of;

// Without settings the base is empty and a request URL consists of its path alone; the callers
// leave it to Request::build to accept or refuse that.
std::string api_url(const std::optional<engine::Res<settings::PersistedSettings>>& settings) {
  return settings ? (*settings)->get().backend.api_url : std::string();
}

// A lobby write: only with Steam and a lobby.
void write_key(steam::Client* steam, const LobbyData& lobby, std::string_view key, std::string_view value) {
  if (steam && lobby.lobby_id) steam->set_lobby_data(*lobby.lobby_id, key, value);
}

// The whole text has to be one decimal number that fits 16 bits. "27015" gives 27015; "70000" is
// out of range, "80x" leaves a character over and "" has no digits, so these three give none.
// from_chars skips no leading space and takes no plus sign.
std::optional<uint16_t> parse_port(std::string_view text) {
  uint16_t port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return port;
}

// The lobby's matchmaking failed: every member sees it through the status key, and what this
// round still awaits is dropped.
void fail_matchmaking(LobbyData& lobby, MatchmakingRequests& matchmaking, steam::Client* steam, std::string text) {
  // Logged first, because the next line moves the text away.
  logger.error("Matchmaking failed: {}", text);
  lobby.status = LobbyStatus::error(std::move(text));
  matchmaking.new_round();
  // The host's own status already holds the full text, and status_from_keys keeps it when "failed"
  // is read back. Other members get the general text from there.
  write_key(steam, lobby, "status", "failed");
  write_key(steam, lobby, "queue_id", "");
  write_key(steam, lobby, "match_id", "");
}

// The join reply's observers, for the round that sent it.
auto join_reply_observer(uint64_t round) {
  return [round](engine::Trigger<http::HttpResponse> reply, engine::ResMut<LobbyData> lobby,
                 engine::ResMut<MatchmakingRequests> matchmaking, std::optional<engine::Res<steam::SteamClient>> steam_ref,
                 engine::EventWriter<MatchmakingErrorEvent> errors) {
    // The round moves on with a start, a cancel or a failure. If a join is sent in round 3 and a
    // cancel makes it 4, the reply for 3 must not put its queue_id back into the lobby.
    if (matchmaking->round != round) {
      logger.debug("Dropping the join reply of an earlier matchmaking round");
      return;
    }
    steam::Client* steam = client_of(steam_ref);
    if (reply->status < 200 || reply->status > 299) {
      std::string text = "Failed to join queue: " + http::status_text(reply->status);
      // The event gets a copy, so it has to be sent before fail_matchmaking takes the text by
      // move.
      errors.send({text});
      fail_matchmaking(lobby.get_mut(), matchmaking.get_mut(), steam, std::move(text));
      return;
    }
    // A 2xx status is not enough: without a queue id there is nothing to poll, so an unreadable
    // body fails the round just as a refusal does.
    auto queue = mm::read_reply<mm::MatchmakingQueue>(reply->status, reply->body);
    if (!queue) {
      std::string text = "Failed to join queue: the backend's reply does not read";
      errors.send({text});
      fail_matchmaking(lobby.get_mut(), matchmaking.get_mut(), steam, std::move(text));
      return;
    }
    logger.info("✅ Joined matchmaking queue: {}", queue->id);
    // Kept beside the key of the same name: host_poll_matchmaking_status polls the queue that the
    // key names and uses this copy to notice a key that belongs to another queue.
    matchmaking->queue_id = queue->id;
    write_key(steam, *lobby, "queue_id", queue->id);
    write_key(steam, *lobby, "queue_state", mm::name_of(queue->state));
    // If the reply names no match, the key stays empty, as handle_start_matchmaking left it.
    if (queue->match_id) write_key(steam, *lobby, "match_id", *queue->match_id);
  };
}

// Covers a request that ends without an HTTP reply; a refusal with a status code goes to
// join_reply_observer. The round test keeps a late failure from putting an error over a newer
// search.
auto join_failure_observer(uint64_t round) {
  return [round](engine::Trigger<http::HttpResponseError> failure, engine::ResMut<LobbyData> lobby,
                 engine::ResMut<MatchmakingRequests> matchmaking, std::optional<engine::Res<steam::SteamClient>> steam,
                 engine::EventWriter<MatchmakingErrorEvent> errors) {
    if (matchmaking->round != round) return;
    std::string text = "Failed to join queue: " + failure->description;
    errors.send({text});
    fail_matchmaking(lobby.get_mut(), matchmaking.get_mut(), client_of(steam), std::move(text));
  };
}

// Ends the awaited poll, when it is this one.
void end_poll(MatchmakingRequests& matchmaking, uint64_t poll) {
  // An empty optional equals no id, and a different id means that a newer poll is awaited. Say a
  // cancel drops poll 4 and poll 5 is sent later: the late answer to 4 finds 5 here and leaves it
  // in place.
  if (matchmaking.poll_in_flight == poll) matchmaking.poll_in_flight.reset();
}

// Whether a poll's reply still counts: the same round, no cancel awaited, the lobby still queued.
bool poll_counts(const MatchmakingRequests& matchmaking, uint64_t round, const LobbyData& lobby) {
  return matchmaking.round == round && !matchmaking.cancelling && lobby.status.queued() && lobby.lobby_id;
}

// The second half of a poll: queue_status_observer sends this request under the same poll id. The
// id is freed first, whatever the reply holds, so that no early return below can block later
// polls.
auto match_status_observer(uint64_t round, uint64_t poll, std::string match_id) {
  return [round, poll, match_id](engine::Trigger<http::HttpResponse> reply, engine::Res<LobbyData> lobby,
                                 engine::ResMut<MatchmakingRequests> matchmaking,
                                 std::optional<engine::Res<steam::SteamClient>> steam_ref) {
    end_poll(matchmaking.get_mut(), poll);
    steam::Client* steam = client_of(steam_ref);
    if (!poll_counts(*matchmaking, round, *lobby) || !steam) return;
    auto match = mm::read_reply<mm::MatchStatusResponse>(reply->status, reply->body);
    // Unlike an unreadable join reply, this does not fail the lobby: nothing is written, and a
    // later poll starts again from the queue.
    if (!match) return;
    if (match->id != match_id) {
      logger.debug("Dropping the status of match {}: the lobby's match is {}", match->id, match_id);
      return;
    }
    // The address first, so that no member reads "server_ready" with another match's address.
    if (match->ip) write_key(steam, *lobby, "server_ip", *match->ip);
    if (match->port) write_key(steam, *lobby, "server_port", std::to_string(*match->port));
    // This key sends the members to the server, through read_lobby_kv_and_connect. An ip or port
    // that the reply lacks leaves its key as it was, and status_from_keys reports the server ready
    // only when both keys can be read.
    write_key(steam, *lobby, "status", "server_ready");
    logger.info("📢 Host updated lobby with server info");
  };
}

// Needs no round test, since it touches nothing but the awaited id. Both requests of a poll use
// it. The keys stay as they are, and a later tick of the timer can poll again.
auto poll_failure_observer(uint64_t poll) {
  return [poll](engine::Trigger<http::HttpResponseError>, engine::ResMut<MatchmakingRequests> matchmaking) {
    end_poll(matchmaking.get_mut(), poll);
  };
}

// Every way out frees the poll id except one: when the match status request goes out, the id stays
// taken and that request's observers free it. A new return added here has to call end_poll too, or
// no further poll is sent in this round.
auto queue_status_observer(uint64_t round, uint64_t poll, std::string queue_id) {
  return [round, poll, queue_id](engine::Trigger<http::HttpResponse> reply, engine::Res<LobbyData> lobby,
                                 engine::ResMut<MatchmakingRequests> matchmaking,
                                 std::optional<engine::Res<settings::PersistedSettings>> settings,
                                 std::optional<engine::Res<steam::SteamClient>> steam_ref, engine::Commands commands) {
    steam::Client* steam = client_of(steam_ref);
    auto queue = mm::read_reply<mm::MatchmakingQueue>(reply->status, reply->body);
    if (!poll_counts(*matchmaking, round, *lobby) || !steam || !queue) {
      end_poll(matchmaking.get_mut(), poll);
      return;
    }
    if (queue->id != queue_id) {
      logger.debug("Dropping the status of queue {}: the lobby's queue is {}", queue->id, queue_id);
      end_poll(matchmaking.get_mut(), poll);
      return;
    }
    // LobbyData is read-only here, so the host's own status follows through the keys, as it does
    // for the other members.
    switch (queue->state) {
      case mm::QueueState::Searching:
        write_key(steam, *lobby, "status", "finding_match");
        break;
      case mm::QueueState::Matched:
        write_key(steam, *lobby, "status", "match_found");
        if (queue->match_id) write_key(steam, *lobby, "match_id", *queue->match_id);
        break;
      case mm::QueueState::Ready:
        // Ready without a match id, or with a request that cannot be built, ends in end_poll
        // below, so a later poll tries again.
        if (queue->match_id) {
          auto request = http::Request::build(http::Method::Get, api_url(settings) + "/match/status?id=" +
                                                                   http::percent_encode(*queue->match_id));
          if (request) {
            // The poll goes on as this match status request.
            commands.spawn(http::HttpRequest{std::move(*request)})
                .observe(match_status_observer(round, poll, *queue->match_id))
                .observe(poll_failure_observer(poll));
            return;
          }
        }
        break;
      // With the queue_id key empty, host_poll_matchmaking_status finds no queue to ask about and
      // the polling ends.
      case mm::QueueState::Failed:
      case mm::QueueState::Expired:
        write_key(steam, *lobby, "status", "failed");
        write_key(steam, *lobby, "queue_id", "");
        matchmaking->queue_id.reset();
        break;
    }
    end_poll(matchmaking.get_mut(), poll);
  };
}

auto cancel_reply_observer(uint64_t round) {
  return [round](engine::Trigger<http::HttpResponse> reply, engine::ResMut<LobbyData> lobby,
                 engine::ResMut<MatchmakingRequests> matchmaking, std::optional<engine::Res<steam::SteamClient>> steam_ref) {
    if (matchmaking->round != round) return;
    // Lifted before the reply's status is looked at, so that a refused cancel does not hold back
    // polling. A refusal leaves queue_id and the keys untouched; they are cleared only once the
    // cancel is confirmed.
    matchmaking->cancelling = false;
    if (reply->status < 200 || reply->status > 299) {
      logger.warn("⚠️ Failed to cancel matchmaking: {}", http::status_text(reply->status));
      lobby->status = LobbyStatus::error("Failed to cancel matchmaking");
      return;
    }
    logger.info("✅ Successfully cancelled matchmaking");
    // The status and its key have to change together: a key left at "finding_match" would bring
    // the old status back at the next read of the keys.
    lobby->status = LobbyStatus::waiting();
    matchmaking->queue_id.reset();
    steam::Client* steam = client_of(steam_ref);
    write_key(steam, *lobby, "status", "waiting");
    write_key(steam, *lobby, "queue_id", "");
    write_key(steam, *lobby, "match_id", "");
  };
}

// With no reply it is unknown whether the backend took the lobby out of the queue, so queue_id and
// the keys stay, and only the wait for an answer ends.
auto cancel_failure_observer(uint64_t round) {
  return [round](engine::Trigger<http::HttpResponseError> failure, engine::ResMut<LobbyData> lobby,
                 engine::ResMut<MatchmakingRequests> matchmaking) {
    if (matchmaking->round != round) return;
    matchmaking->cancelling = false;
    logger.warn("⚠️ Failed to cancel matchmaking: {}", failure->description);
    lobby->status = LobbyStatus::error("Failed to cancel matchmaking");
  };
}

}  // namespace

// The text is the address for ServerReady and the message for Error, so only these two print it.
// There is no default case: a new kind adds nothing to the output until it gets a case here.
void debug_fmt(std::string& out, const LobbyStatus& status) {
  switch (status.kind) {
    case LobbyStatus::Kind::Waiting: out += "Waiting"; break;
    case LobbyStatus::Kind::FindingMatch: out += "FindingMatch"; break;
    case LobbyStatus::Kind::MatchFound: out += "MatchFound"; break;
    case LobbyStatus::Kind::ServerDeploying: out += "ServerDeploying"; break;
    case LobbyStatus::Kind::ServerReady:
      out += "ServerReady(";
      engine::debug_to(out, status.text);
      out += ", " + std::to_string(status.port) + ")";
      break;
    case LobbyStatus::Kind::Error:
      out += "Error(";
      engine::debug_to(out, status.text);
      out += ")";
      break;
  }
}

// Ids go as text, so a 64-bit Steam id is not rounded by a JSON reader that holds numbers as
// doubles, which are exact only up to 2^53. No members give an empty list.
std::vector<mm::QueuePlayer> collect_queue_players(std::span<const LobbyMember> members) {
  std::vector<mm::QueuePlayer> players;
  players.reserve(members.size());
  for (const LobbyMember& member : members) players.push_back({std::to_string(member.steam_id), member.name});
  return players;
}

std::optional<std::string> lobby_value(const steam::Client& steam, uint64_t lobby_id, std::string_view key) {
  std::string value = steam.lobby_data(lobby_id, key);
  // The keys are cleared by writing an empty value, so empty has to count as missing. The bytes
  // may come from another client, so they are checked before they are used as text.
  if (value.empty() || !engine::wire::is_utf8({reinterpret_cast<const uint8_t*>(value.data()), value.size()})) {
    return std::nullopt;
  }
  return value;
}

// Changes nothing itself; the caller compares the result with the current status to find a
// transition. A missing or unknown value gives back the current status.
LobbyStatus status_from_keys(const steam::Client& steam, uint64_t lobby_id, const LobbyStatus& current) {
  const auto status = lobby_value(steam, lobby_id, "status");
  if (!status) return current;
  if (*status == "waiting") return LobbyStatus::waiting();
  if (*status == "finding_match") return LobbyStatus::finding_match();
  if (*status == "match_found") return LobbyStatus::match_found();
  if (*status == "server_deploying") return LobbyStatus::server_deploying();
  // A failure the client knows more of keeps its own text.
  if (*status == "failed") return current.is(LobbyStatus::Kind::Error) ? current : LobbyStatus::error("Matchmaking failed");
  // Needs both an address and a valid port. With status "server_ready" but server_port "70000", a
  // lobby at match_found stays there, and the next read of the keys tries again.
  if (*status == "server_ready") {
    const auto ip = lobby_value(steam, lobby_id, "server_ip");
    const auto port_text = lobby_value(steam, lobby_id, "server_port");
    const auto port = port_text ? parse_port(*port_text) : std::nullopt;
    if (ip && port) return LobbyStatus::server_ready(*ip, *port);
  }
  return current;
}

void handle_start_matchmaking(engine::EventReader<StartMatchmakingEvent> requests, engine::ResMut<LobbyData> lobby_ref,
                              engine::ResMut<MatchmakingRequests> matchmaking_ref,
                              std::optional<engine::Res<settings::PersistedSettings>> settings,
                              engine::Res<network::RegionTestState> regions,
                              std::optional<engine::Res<steam::SteamClient>> steam_ref, engine::Commands commands) {
  for (const StartMatchmakingEvent& request : requests.read()) {
    if (!lobby_ref->lobby_id) continue;
    LobbyData& lobby = lobby_ref.get_mut();
    MatchmakingRequests& matchmaking = matchmaking_ref.get_mut();
    steam::Client* steam = client_of(steam_ref);
    const std::string mode(mm::name_of(request.mode));
    logger.info("🚀 Host starting matchmaking with mode: {}", mode);
    lobby.status = LobbyStatus::finding_match();
    // Comes before the request is spawned: the observers take matchmaking.round as they are made,
    // and with the earlier number they would drop their own reply.
    matchmaking.new_round();
    // The first value that is set wins: best_region, then lobby_region, then the fixed code. The
    // same value goes into the region key and the join request, so the members see the region that
    // was queued for.
    const std::string region = regions->best_region ? *regions->best_region
                               : regions->lobby_region ? *regions->lobby_region
                                                       : std::string("ewr");
    // Nothing of an earlier queue or match is left for anyone to poll or join.
    for (const char* key : {"queue_id", "match_id", "server_ip", "server_port"}) write_key(steam, lobby, key, "");
    write_key(steam, lobby, "status", "finding_match");
    write_key(steam, lobby, "mode", mode);
    write_key(steam, lobby, "region", region);

    // The lobby id goes in decimal, the same form in which leave_queue_request names the lobby
    // when it leaves the queue.
    const mm::JoinQueueRequest body{std::to_string(*lobby.lobby_id), region, request.mode,
                                    collect_queue_players(lobby.members)};
    auto join = http::Request::build(http::Method::Post, api_url(settings) + "/matchmaking/join");
    // The keys already say "finding_match" at this point, so the failure has to go through
    // fail_matchmaking; an error set on the local status alone would leave the other members
    // searching.
    if (!join) {
      fail_matchmaking(lobby, matchmaking, steam, "Failed to create request: " + join.error());
      continue;
    }
    join->json(engine::json::to_string(body));
    commands.spawn(http::HttpRequest{std::move(*join)})
        .observe(join_reply_observer(matchmaking.round))
        .observe(join_failure_observer(matchmaking.round));
  }
}

void handle_cancel_matchmaking(engine::EventReader<CancelMatchmakingEvent> requests, engine::ResMut<LobbyData> lobby_ref,
                               engine::ResMut<MatchmakingRequests> matchmaking_ref,
                               std::optional<engine::Res<settings::PersistedSettings>> settings,
                               engine::Commands commands) {
  for ([[maybe_unused]] const CancelMatchmakingEvent& request : requests.read()) {
    if (!lobby_ref->lobby_id) continue;
    LobbyData& lobby = lobby_ref.get_mut();
    MatchmakingRequests& matchmaking = matchmaking_ref.get_mut();
    logger.info("🚫 Host cancelling matchmaking");
    // Whatever the queue still answers is dropped from now on.
    ++matchmaking.round;
    matchmaking.poll_in_flight.reset();
    std::string error;
    auto cancel = leave_queue_request(settings ? &settings->get() : nullptr, *lobby.lobby_id, &error);
    // The flag below is not set yet, so a request that cannot be built leaves nothing waiting for
    // a reply that will not come.
    if (!cancel) {
      logger.error("Failed to build cancel request: {}", error);
      lobby.status = LobbyStatus::error("Failed to cancel: " + error);
      continue;
    }
    // Holds back new polls, and makes poll_counts turn replies away, until one of the two
    // observers below lifts it.
    matchmaking.cancelling = true;
    commands.spawn(http::HttpRequest{std::move(*cancel)})
        .observe(cancel_reply_observer(matchmaking.round))
        .observe(cancel_failure_observer(matchmaking.round));
  }
}

void host_poll_matchmaking_status(engine::Res<engine::Time<>> time, engine::ResMut<HostPollingTimer> timer,
                                  engine::Res<LobbyData> lobby, engine::ResMut<MatchmakingRequests> matchmaking,
                                  std::optional<engine::Res<settings::PersistedSettings>> settings,
                                  std::optional<engine::Res<steam::SteamClient>> steam_ref, engine::Commands commands) {
  // Tested before the tick, so the timer stands still while the lobby is not queued.
  if (!lobby->status.queued()) return;
  timer->timer.tick(time->delta());
  if (!timer->timer.just_finished()) return;
  steam::Client* steam = client_of(steam_ref);
  if (!steam || !lobby->lobby_id || matchmaking->cancelling) return;
  // The key names the queue, not matchmaking->queue_id: a client that became the owner after the
  // join may hold no id of its own and can still go on polling from the lobby data.
  const auto queue_id = lobby_value(*steam, *lobby->lobby_id, "queue_id");
  if (!queue_id) return;
  // If this round joined queue "b" while the key still reads "a", nothing is sent until the two
  // agree. With no id held here, the key alone decides.
  if (matchmaking->queue_id && *matchmaking->queue_id != *queue_id) {
    logger.debug("Not polling queue {}: this round's queue is {}", *queue_id, *matchmaking->queue_id);
    return;
  }
  if (matchmaking->poll_in_flight) {
    logger.debug("Not polling queue {}: the last poll has not been answered", *queue_id);
    return;
  }
  auto poll = http::Request::build(http::Method::Get,
                                   api_url(settings) + "/matchmaking/status?id=" + http::percent_encode(*queue_id));
  // Returns before an id is taken, so a failed build leaves no poll awaited and the next tick can
  // try again.
  if (!poll) {
    logger.error("Failed to poll status: {}", poll.error());
    return;
  }
  MatchmakingRequests& requests = matchmaking.get_mut();
  // With 6 polls sent so far this one gets id 7. It is marked as awaited before the request is
  // spawned, and end_poll with 7 frees it again.
  const uint64_t id = ++requests.polls_sent;
  requests.poll_in_flight = id;
  commands.spawn(http::HttpRequest{std::move(*poll)})
      .observe(queue_status_observer(requests.round, id, *queue_id))
      .observe(poll_failure_observer(id));
}

void read_lobby_kv_and_connect(engine::ResMut<LobbyData> lobby_ref, engine::ResMut<network::RegionTestState> regions,
                               engine::EventWriter<network::Client> connects, engine::NextState<AppState>& next_app,
                               std::optional<engine::Res<ui::menu::auth::AuthData>> auth,
                               std::optional<engine::Res<steam::SteamClient>> steam_ref) {
  steam::Client* steam = client_of(steam_ref);
  if (!steam || !lobby_ref->lobby_id) return;
  const uint64_t id = *lobby_ref->lobby_id;
  const LobbyStatus status = status_from_keys(*steam, id, lobby_ref->status);
  // Acts on the change, not on the state: the keys go on saying "server_ready" in later frames,
  // and after a match until the host resets them. Without the second test each read would connect
  // again.
  if (status.is(LobbyStatus::Kind::ServerReady) && !lobby_ref->status.is(LobbyStatus::Kind::ServerReady)) {
    logger.info("🚀 Server ready! Connecting to {}:{}", status.text, status.port);
    if (auto ip = network::resolve_hostname(status.text, status.port)) {
      // Stays empty without AuthData; the connect request is sent all the same.
      std::optional<std::vector<uint8_t>> ticket;
      if (auth) ticket = (*auth)->session_ticket;
      connects.send(network::Client{std::move(ticket), status.port, *ip});
      next_app.set(AppState::Loading);
    } else {
      logger.debug("The match server's address does not resolve: {}", ip.error().message);
    }
  }
  // Stored after the test above, which needs the earlier status, and only when it differs, so
  // unchanged keys leave the resource untouched.
  if (status != lobby_ref->status) lobby_ref->status = status;
  // A missing key leaves mix_mode as it is; a value other than exactly "Mix" turns it off.
  if (const auto mode = lobby_value(*steam, id, "mode")) {
    const bool mix = *mode == "Mix";
    if (lobby_ref->mix_mode != mix) lobby_ref->mix_mode = mix;
  }
  // The host wrote the region key from its own RegionTestState, so only the other members copy it
  // back from the lobby.
  if (!lobby_ref->is_host) {
    if (const auto region = lobby_value(*steam, id, "region"); region && regions->lobby_region != region) {
      network::RegionTestState& state = regions.get_mut();
      state.lobby_region = *region;
      for (const network::VultrRegion& known : state.regions) {
        if (known.code == *region) {
          state.lobby_region_name = known.name;
          break;
        }
      }
    }
  }
}

// Logs and nothing more: leave_current has reset the lobby by the time the reply comes, so the
// outcome changes no state here.
void handle_leave_queue_reply(engine::Trigger<http::HttpResponse> reply) {
  if (reply->status >= 200 && reply->status <= 299) {
    logger.info("✅ Successfully left matchmaking queue");
  } else {
    logger.warn("⚠️ Failed to leave matchmaking queue: {}", http::status_text(reply->status));
  }
}

}  // namespace game::lobby
