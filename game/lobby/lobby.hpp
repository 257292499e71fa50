#pragma once
// Steam lobbies: the player's group of friends before matchmaking. This header holds the lobby's
// data and events; the systems are in plugin.hpp (the lobby) and matchmaking.hpp (the host's
// matchmaking through the backend and every member's reading of the lobby data).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/time/timer.hpp"
#include "models/matchmaking.hpp"

namespace game::lobby {

// One member of the Steam lobby.
struct LobbyMember {
  std::string name;       // Steam persona name (UTF-8, invalid bytes replaced)
  uint64_t steam_id = 0;  // 64-bit Steam id

  bool operator==(const LobbyMember&) const = default;
};

// The lobby's matchmaking progress, as the host publishes it in the lobby data.
struct LobbyStatus {
  enum class Kind : uint8_t { Waiting, FindingMatch, MatchFound, ServerDeploying, ServerReady, Error };
  Kind kind = Kind::Waiting;
  std::string text;   // ServerReady: the server's address; Error: the message to show
  uint16_t port = 0;  // ServerReady

  static LobbyStatus waiting() { return {}; }
  static LobbyStatus finding_match() { return {Kind::FindingMatch, {}, 0}; }
  static LobbyStatus match_found() { return {Kind::MatchFound, {}, 0}; }
  static LobbyStatus server_deploying() { return {Kind::ServerDeploying, {}, 0}; }
  static LobbyStatus server_ready(std::string address, uint16_t port) { return {Kind::ServerReady, std::move(address), port}; }
  static LobbyStatus error(std::string message) { return {Kind::Error, std::move(message), 0}; }

  bool is(Kind k) const { return kind == k; }
  // FindingMatch or MatchFound: the lobby is in the queue.
  bool queued() const { return kind == Kind::FindingMatch || kind == Kind::MatchFound; }
  bool operator==(const LobbyStatus&) const = default;
};
void debug_fmt(std::string& out, const LobbyStatus& status);  // "ServerReady(\"10.0.0.7\", 7000)"

// Resource: the client's view of its lobby.
struct LobbyData {
  std::optional<uint64_t> lobby_id;  // the lobby the client is in (or has asked to enter)
  std::vector<LobbyMember> members;  // the owner first, then Steam's order
  LobbyStatus status;
  bool is_host = false;   // the local user owns the lobby
  bool mix_mode = false;  // the queue mode: false matchmaking, true mix
};

// The error of a lobby operation.
struct LobbyError {
  enum class Kind : uint8_t { SteamNotAvailable };
  Kind kind = Kind::SteamNotAvailable;
  std::string detail;
  std::string display() const { return "Steam not available: " + detail; }
};

// What Steam answered to a lobby creation or entry, handed from the completion (in the callback
// pump) to the systems.
struct LobbyCallOutcome {
  enum class Kind : uint8_t { Created, CreateFailed, Entered, EnterFailed };
  Kind kind = Kind::Created;
  uint64_t lobby_id = 0;  // the new lobby, or the lobby entered (or not)
  std::string failure;    // the failure's name: "LimitExceeded", "DoesntExist", "I/O failure"
};

// Resource: the slot through which the completions of lobby creations and entries reach the
// systems (the completion waits for the slot's lock; check_lobby_creation_result only tries it),
// and the creations still under way.
struct LobbyCreationResult {
  struct Slot {
    std::mutex mutex;
    std::vector<LobbyCallOutcome> outcomes;
  };
  std::shared_ptr<Slot> slot = std::make_shared<Slot>();
  uint32_t pending_creations = 0;    // asked for, outcome not yet taken
  uint32_t abandoned_creations = 0;  // of those, left by the player before they arrived
};

// Resource: the pace of the host's queue polls.
struct HostPollingTimer {
  engine::Timer timer{engine::Duration::from_secs(2), engine::TimerMode::Repeating};
};

// Resource: the host's matchmaking requests. A start, a cancel, a failure, a leave and the way
// back from a match begin a new round; a reply to a request of an earlier round is dropped.
struct MatchmakingRequests {
  uint64_t round = 0;
  std::optional<uint64_t> poll_in_flight;  // the poll (queue status, then match status) awaited
  uint64_t polls_sent = 0;
  std::optional<std::string> queue_id;  // the queue this round joined
  bool cancelling = false;              // a cancel is awaited: no polls meanwhile

  // A new round of requests: whatever is awaited of the last one is dropped.
  void new_round() {
    ++round;
    poll_in_flight.reset();
    queue_id.reset();
    cancelling = false;
  }
};

// ---- Events -----------------------------------------------------------------------------------

// Create a friends-only Steam lobby (the main menu's lobby button writes it).
struct CreateLobbyEvent {};
// Enter this Steam lobby (a friend's invitation was accepted).
struct JoinLobbyEvent {
  uint64_t lobby_id = 0;
};
// Leave the lobby (the lobby screen's back button).
struct LeaveLobbyEvent {};
// The host asks to remove a member.
struct KickPlayerEvent {
  uint64_t steam_id = 0;
};
struct LobbyErrorEvent {
  LobbyError error;
};
// The data or the membership of this Steam lobby changed.
struct LobbyUpdateEvent {
  uint64_t lobby_id = 0;
};
// The host queues the lobby in this mode (the lobby screen's PLAY!).
struct StartMatchmakingEvent {
  shared::models::matchmaking::QueueMode mode = shared::models::matchmaking::QueueMode::Matchmaking;
};
// The host takes the lobby out of the queue.
struct CancelMatchmakingEvent {};
// The backend did not queue the lobby.
struct MatchmakingErrorEvent {
  std::string message;
};

}  // namespace game::lobby
