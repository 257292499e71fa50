#pragma once
// The Steam layer: every Steam call of the client goes through one steam::Client. The Steamworks
// SDK is not part of this build; the local stand-in plays a Steam client running on this machine
// with a configured user. Which one the program starts is a setting of the environment:
//
//   TOVRIN_STEAM          "local" (the default): the stand-in; "steamworks": the SDK adapter,
//                         which this build does not contain, so the start stops
//   TOVRIN_STEAM_PERSONA  the stand-in's persona name (default "Player")
//   TOVRIN_STEAM_ID       the stand-in's 64-bit Steam id (default 76561197960287930)
//   TOVRIN_STEAM_HUB      a folder where the stand-ins of several programs on this machine keep
//                         their lobbies (game/steam/hub.hpp); without it each program has lobbies
//                         of its own
//   TOVRIN_STEAM_FRIENDS  the user's friends: Steam ids separated by commas; the invite dialog
//                         invites all of them, and each friend's stand-in accepts at once
//
// The stand-in's session tickets are empty: the match server's development admission accepts
// them. Callbacks queue inside the client until the integration plugin pumps them at the start of
// each frame: each becomes one SteamEvent, and the completion of an asynchronous call (a lobby
// created or entered) runs its handler there, never inside the call that started it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "engine/base/expected.hpp"
#include "engine/reflect/reflect.hpp"

namespace game::steam {

class LobbyHub;

using SteamId = uint64_t;
using AppId = uint32_t;
using LobbyId = uint64_t;
using CallHandle = uint64_t;

inline constexpr AppId kAppId = 480;

// The outcome Steam reports for an asynchronous call: OK or an error with its name.
struct SteamResult {
  std::optional<std::string> error;  // none: OK
  bool ok() const { return !error; }
};
void debug_fmt(std::string& out, const SteamResult& result);  // "Ok(())", "Err(NoConnection)"

// Steam's result codes (EResult) of the calls the client makes; 1 is OK.
inline constexpr int32_t kResultOk = 1;
inline constexpr int32_t kResultFail = 2;
inline constexpr int32_t kResultNoConnection = 3;
inline constexpr int32_t kResultAccessDenied = 15;
inline constexpr int32_t kResultTimeout = 16;
inline constexpr int32_t kResultLimitExceeded = 25;
// "OK", "Fail", "NoConnection", ...; "EResult 77" for a code without a name here.
std::string result_name(int32_t result);

// The answer of a lobby entry (EChatRoomEnterResponse); 1 is success.
inline constexpr uint32_t kEnterSuccess = 1;
inline constexpr uint32_t kEnterDoesntExist = 2;
inline constexpr uint32_t kEnterNotAllowed = 3;
inline constexpr uint32_t kEnterFull = 4;
inline constexpr uint32_t kEnterError = 5;
// "Success", "DoesntExist", "Full", ...; "EChatRoomEnterResponse 42" for others.
std::string enter_response_name(uint32_t response);

// How a member's state changed (EChatMemberStateChange), the bits of LobbyChatUpdate::state_change.
inline constexpr uint32_t kMemberEntered = 0x1;
inline constexpr uint32_t kMemberLeft = 0x2;
inline constexpr uint32_t kMemberDisconnected = 0x4;
inline constexpr uint32_t kMemberKicked = 0x8;
inline constexpr uint32_t kMemberBanned = 0x10;

enum class LobbyType : uint8_t { Private = 0, FriendsOnly = 1, Public = 2, Invisible = 3 };

// ---- Callbacks ---------------------------------------------------------------------------------
// One record per kind, named after Steam's, with the fields the game uses.

// GetAuthSessionTicketResponse_t (163).
struct AuthSessionTicketResponse {
  uint32_t ticket = 0;
  SteamResult result;
};

// LobbyDataUpdate_t (505): the lobby's data (member = the lobby) or a member's data changed.
struct LobbyDataUpdate {
  LobbyId lobby = 0;
  SteamId member = 0;
  bool success = true;
  static constexpr std::string_view type_name = "LobbyDataUpdate";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("lobby", &LobbyDataUpdate::lobby), r::field("member", &LobbyDataUpdate::member),
                      r::field("success", &LobbyDataUpdate::success)};
  }
};

// GameLobbyJoinRequested_t (333): the user accepted a friend's invitation, or chose to join a
// friend's lobby.
struct GameLobbyJoinRequested {
  LobbyId lobby = 0;
  SteamId friend_id = 0;
  static constexpr std::string_view type_name = "GameLobbyJoinRequested";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("lobby", &GameLobbyJoinRequested::lobby),
                      r::field("friend_id", &GameLobbyJoinRequested::friend_id)};
  }
};

// LobbyChatUpdate_t (506): a member entered, left, disconnected, was kicked or banned.
struct LobbyChatUpdate {
  LobbyId lobby = 0;
  SteamId changed = 0;       // the member whose state changed
  SteamId making_change = 0;
  uint32_t state_change = 0;  // kMember* bits
  static constexpr std::string_view type_name = "LobbyChatUpdate";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("lobby", &LobbyChatUpdate::lobby), r::field("changed", &LobbyChatUpdate::changed),
                      r::field("making_change", &LobbyChatUpdate::making_change),
                      r::field("state_change", &LobbyChatUpdate::state_change)};
  }
};

// P2PSessionConnectFail_t (1203).
struct P2PSessionConnectFail {
  SteamId remote = 0;
  uint8_t error = 0;
  static constexpr std::string_view type_name = "P2PSessionConnectFail";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("remote", &P2PSessionConnectFail::remote),
                      r::field("error", &P2PSessionConnectFail::error)};
  }
};

// P2PSessionRequest_t (1202).
struct P2PSessionRequest {
  SteamId remote = 0;
  static constexpr std::string_view type_name = "P2PSessionRequest";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("remote", &P2PSessionRequest::remote)};
  }
};

// PersonaStateChange_t (304).
struct PersonaStateChange {
  SteamId steam_id = 0;
  uint32_t change_flags = 0;
};

// SteamServerConnectFailure_t (102).
struct SteamServerConnectFailure {
  int32_t result = kResultNoConnection;
  bool still_retrying = false;
  static constexpr std::string_view type_name = "SteamServerConnectFailure";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("result", &SteamServerConnectFailure::result),
                      r::field("still_retrying", &SteamServerConnectFailure::still_retrying)};
  }
};

// SteamServersConnected_t (101).
struct SteamServersConnected {};
// SteamServersDisconnected_t (103).
struct SteamServersDisconnected {
  int32_t result = kResultNoConnection;
};

struct SteamEvent {
  std::variant<AuthSessionTicketResponse, LobbyDataUpdate, GameLobbyJoinRequested, LobbyChatUpdate,
               P2PSessionConnectFail, P2PSessionRequest, PersonaStateChange, SteamServerConnectFailure,
               SteamServersConnected, SteamServersDisconnected>
      callback;
};

// ---- Asynchronous call results -----------------------------------------------------------------

// LobbyCreated_t (513): the result of create_lobby.
struct LobbyCreated {
  int32_t result = kResultOk;
  LobbyId lobby = 0;
};

// LobbyEnter_t (504): the result of join_lobby.
struct LobbyEnter {
  LobbyId lobby = 0;
  uint32_t response = kEnterSuccess;
};

// Runs once, inside the callback pump, with the result and whether the call failed on its way
// (an I/O failure: the result then holds nothing).
template <class Result>
using Completion = std::function<void(const Result&, bool io_failure)>;

class Client {
 public:
  virtual ~Client() = default;

  virtual SteamId steam_id() const = 0;
  // The persona name's bytes as Steam gives them (UTF-8, possibly invalid).
  virtual std::string persona_name() const = 0;
  virtual std::string friend_persona_name(SteamId id) const = 0;
  // Writes a session ticket for `identity` into buffer, its length into `length`, and returns the
  // ticket's handle; the outcome follows as a callback.
  virtual uint32_t get_auth_session_ticket(std::span<uint8_t> buffer, uint32_t& length, SteamId identity) = 0;
  // The overlay's dialog for inviting friends into the lobby.
  virtual void activate_game_overlay_invite_dialog(LobbyId lobby) = 0;

  // Lobbies (ISteamMatchmaking). The creator and a member who enters are in the lobby; data
  // changes and membership changes reach the members as callbacks.
  virtual CallHandle create_lobby(LobbyType type, int max_members, Completion<LobbyCreated> done) = 0;
  virtual CallHandle join_lobby(LobbyId lobby, Completion<LobbyEnter> done) = 0;
  virtual void leave_lobby(LobbyId lobby) = 0;
  // Only the owner sets lobby data; false when refused (not the owner, a NUL inside).
  virtual bool set_lobby_data(LobbyId lobby, std::string_view key, std::string_view value) = 0;
  // The value, or an empty text when the key is missing or the user is not in the lobby.
  virtual std::string lobby_data(LobbyId lobby, std::string_view key) const = 0;
  // 0 when the user is not in the lobby.
  virtual SteamId lobby_owner(LobbyId lobby) const = 0;
  virtual int num_lobby_members(LobbyId lobby) const = 0;
  virtual SteamId lobby_member_by_index(LobbyId lobby, int index) const = 0;

  // Delivers every queued callback, in order: completions to their handlers, the others to
  // `deliver`.
  virtual void run_callbacks(const std::function<void(SteamEvent)>& deliver) = 0;
};

struct LocalUser {
  std::string persona_name = "Player";
  SteamId steam_id = 76561197960287930ull;
  std::vector<uint8_t> ticket;    // empty: what the server's development admission accepts
  std::vector<SteamId> friends;   // whom the invite dialog invites
};

class LocalClient : public Client {
 public:
  // `hub`: where the lobbies live; none gives the client a hub of its own.
  explicit LocalClient(LocalUser user, std::shared_ptr<LobbyHub> hub = nullptr);
  // Leaves every lobby, as Steam does for a program that ends.
  ~LocalClient() override;
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  SteamId steam_id() const override { return user_.steam_id; }
  std::string persona_name() const override { return user_.persona_name; }
  std::string friend_persona_name(SteamId id) const override;
  uint32_t get_auth_session_ticket(std::span<uint8_t> buffer, uint32_t& length, SteamId identity) override;
  void activate_game_overlay_invite_dialog(LobbyId lobby) override;

  CallHandle create_lobby(LobbyType type, int max_members, Completion<LobbyCreated> done) override;
  CallHandle join_lobby(LobbyId lobby, Completion<LobbyEnter> done) override;
  void leave_lobby(LobbyId lobby) override;
  bool set_lobby_data(LobbyId lobby, std::string_view key, std::string_view value) override;
  std::string lobby_data(LobbyId lobby, std::string_view key) const override;
  SteamId lobby_owner(LobbyId lobby) const override;
  int num_lobby_members(LobbyId lobby) const override;
  SteamId lobby_member_by_index(LobbyId lobby, int index) const override;

  void run_callbacks(const std::function<void(SteamEvent)>& deliver) override;

  // Tests: queue a callback as Steam would.
  void post(SteamEvent event) { queued_.emplace_back(std::move(event)); }
  // Tests: the next lobby creation (or entry) fails with this result (or response), or with an
  // I/O failure; the lobby is then not created (or entered).
  void fail_next_create(int32_t result, bool io_failure = false) { fail_create_ = Failure{result, io_failure}; }
  void fail_next_join(uint32_t response, bool io_failure = false) {
    fail_join_ = Failure{static_cast<int32_t>(response), io_failure};
  }
  const std::shared_ptr<LobbyHub>& hub() const { return hub_; }

 private:
  struct Failure {
    int32_t code = 0;
    bool io_failure = false;
  };

  LocalUser user_;
  std::shared_ptr<LobbyHub> hub_;
  uint32_t next_ticket_ = 1;
  CallHandle next_call_ = 1;
  std::optional<Failure> fail_create_;
  std::optional<Failure> fail_join_;
  std::deque<std::variant<SteamEvent, std::function<void()>>> queued_;
};

struct InitError {
  std::string message;
};

// What the environment chooses (see above); `get_env` reads one variable.
struct Choice {
  enum class Kind : uint8_t { Local, Steamworks };
  Kind kind = Kind::Local;
  LocalUser user;
  std::optional<std::string> hub_folder;
};
engine::Expected<Choice, InitError> choose(const std::function<std::optional<std::string>(const char*)>& get_env);

// Initialises Steam for the application id: sets SteamAppId and SteamGameId, then starts the
// chosen client.
engine::Expected<std::shared_ptr<Client>, InitError> init(AppId app_id, const Choice& choice);

// Turns Steam's persona-name bytes into text, invalid sequences becoming U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace game::steam
