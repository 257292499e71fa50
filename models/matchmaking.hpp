#pragma once
// The matchmaking backend's records, as the client sends and reads them (JSON, engine/json):
// the queue join request, the queue, the match status with the address of its server, and the
// region list.
//
// Replies are read strictly (engine::json::read): one JSON value of valid UTF-8; objects with
// their keys in any order, unknown keys skipped, a key given twice refused, or arrays of the
// field values in declaration order; optional fields missing or null; enums as their JSON
// string ("inprogress") or {"inprogress":null}; integers whole, non-negative and in range (a
// port above 65535 is refused). A reply with any fault is dropped whole.
//
// The enums are described with the names the client logs and shows ("InProgress"); in JSON
// they are those names in lower case ("inprogress").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/base/expected.hpp"
#include "engine/json/reader.hpp"
#include "engine/reflect/reflect.hpp"

namespace shared::models::matchmaking {

enum class QueueMode : uint8_t { Matchmaking, Mix };
constexpr auto describe(QueueMode) {
  return engine::reflect::enumeration<QueueMode>("QueueMode",
                                                 {{"Matchmaking", QueueMode::Matchmaking}, {"Mix", QueueMode::Mix}});
}
constexpr engine::json::Names json_names(QueueMode) { return engine::json::Names::Lowercase; }

enum class QueueState : uint8_t { Searching, Matched, Ready, Failed, Expired };
constexpr auto describe(QueueState) {
  using enum QueueState;
  return engine::reflect::enumeration<QueueState>(
      "QueueState",
      {{"Searching", Searching}, {"Matched", Matched}, {"Ready", Ready}, {"Failed", Failed}, {"Expired", Expired}});
}
constexpr engine::json::Names json_names(QueueState) { return engine::json::Names::Lowercase; }

enum class MatchState : uint8_t { Creating, Deploying, Ready, InProgress, Finished, Failed };
constexpr auto describe(MatchState) {
  using enum MatchState;
  return engine::reflect::enumeration<MatchState>("MatchState", {{"Creating", Creating},
                                                                 {"Deploying", Deploying},
                                                                 {"Ready", Ready},
                                                                 {"InProgress", InProgress},
                                                                 {"Finished", Finished},
                                                                 {"Failed", Failed}});
}
constexpr engine::json::Names json_names(MatchState) { return engine::json::Names::Lowercase; }

// The name the client logs, shows and writes into lobby data ("InProgress", "Mix").
template <class E>
constexpr std::string_view name_of(E value) {
  return engine::reflect::variant_name(value);
}

struct QueuePlayer {
  std::string steam_id;  // 64-bit Steam id in decimal
  std::string alias;     // Steam persona name

  bool operator==(const QueuePlayer&) const = default;
  static constexpr std::string_view type_name = "QueuePlayer";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("steam_id", &QueuePlayer::steam_id), r::field("alias", &QueuePlayer::alias)};
  }
};

// The body of the join request (written only).
struct JoinQueueRequest {
  std::string lobby_id;  // decimal
  std::string region;
  QueueMode mode = QueueMode::Matchmaking;
  std::vector<QueuePlayer> players;

  bool operator==(const JoinQueueRequest&) const = default;
  static constexpr std::string_view type_name = "JoinQueueRequest";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("lobby_id", &JoinQueueRequest::lobby_id), r::field("region", &JoinQueueRequest::region),
                      r::field("mode", &JoinQueueRequest::mode), r::field("players", &JoinQueueRequest::players)};
  }
};

// The reply of the join and queue status requests.
struct MatchmakingQueue {
  std::string id;
  std::string lobby_id;
  std::string region;
  std::vector<QueuePlayer> players;
  QueueState state = QueueState::Searching;
  QueueMode mode = QueueMode::Matchmaking;
  uint64_t created_at = 0;
  uint64_t updated_at = 0;
  std::optional<std::string> match_id;

  bool operator==(const MatchmakingQueue&) const = default;
  static constexpr std::string_view type_name = "MatchmakingQueue";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &MatchmakingQueue::id),
                      r::field("lobby_id", &MatchmakingQueue::lobby_id),
                      r::field("region", &MatchmakingQueue::region),
                      r::field("players", &MatchmakingQueue::players),
                      r::field("state", &MatchmakingQueue::state),
                      r::field("mode", &MatchmakingQueue::mode),
                      r::field("created_at", &MatchmakingQueue::created_at),
                      r::field("updated_at", &MatchmakingQueue::updated_at),
                      r::field("match_id", &MatchmakingQueue::match_id)};
  }
};

// The reply of the match status and active-match requests.
struct MatchStatusResponse {
  std::string id;
  MatchState state = MatchState::Creating;
  std::string server;
  std::optional<std::string> ip;  // address or host name of the match server
  std::optional<uint16_t> port;
  std::vector<QueuePlayer> team_a;
  std::vector<QueuePlayer> team_b;
  uint64_t created_at = 0;

  // Neither finished nor failed.
  bool is_active() const { return state != MatchState::Finished && state != MatchState::Failed; }

  bool operator==(const MatchStatusResponse&) const = default;
  static constexpr std::string_view type_name = "MatchStatusResponse";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &MatchStatusResponse::id),         r::field("state", &MatchStatusResponse::state),
                      r::field("server", &MatchStatusResponse::server), r::field("ip", &MatchStatusResponse::ip),
                      r::field("port", &MatchStatusResponse::port),     r::field("team_a", &MatchStatusResponse::team_a),
                      r::field("team_b", &MatchStatusResponse::team_b),
                      r::field("created_at", &MatchStatusResponse::created_at)};
  }
};

// One hosting region of match servers, as the backend lists them: its code (sent when queueing),
// its display name, and the absolute URL of its latency probe.
struct VultrRegion {
  std::string code;
  std::string name;
  std::string ping;

  bool operator==(const VultrRegion&) const = default;
  static constexpr std::string_view type_name = "VultrRegion";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("code", &VultrRegion::code), r::field("name", &VultrRegion::name),
                      r::field("ping", &VultrRegion::ping)};
  }
};

// The reply of the region list request.
struct RegionsResponse {
  std::vector<VultrRegion> regions;

  bool operator==(const RegionsResponse&) const = default;
  static constexpr std::string_view type_name = "RegionsResponse";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("regions", &RegionsResponse::regions)}; }
};

// A reply's body as a record, or why it is dropped: only a status from 200 to 299 is read, and
// its body under the rules above.
template <class Record>
engine::Expected<Record, engine::json::Error> read_reply(int status, std::string_view body) {
  if (status < 200 || status > 299) return engine::json::Error{"status " + std::to_string(status)};
  return engine::json::read<Record>(body);
}

}  // namespace shared::models::matchmaking
