#pragma once
// The Steam layer: every Steam call of the client goes through one steam::Client. The Steamworks
// SDK is not part of this build; the local stand-in plays a Steam client running on this machine
// with a configured user. Which one the program starts is a setting of the environment:
//
//   TOVRIN_STEAM          "local" (the default): the stand-in; "steamworks": the SDK adapter,
//                         which this build does not contain, so the start stops
//   TOVRIN_STEAM_PERSONA  the stand-in's persona name (default "Player")
//   TOVRIN_STEAM_ID       the stand-in's 64-bit Steam id (default 76561197960287930)
//
// The stand-in's session tickets are empty: the match server's development admission accepts
// them. Callbacks queue inside the client until the integration plugin pumps them at the start of
// each frame and delivers each as one SteamEvent.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/expected.hpp"

namespace game::steam {

using SteamId = uint64_t;
using AppId = uint32_t;

inline constexpr AppId kAppId = 480;

// The outcome Steam reports for an asynchronous call: OK or an error with its name.
struct SteamResult {
  std::optional<std::string> error;  // none: OK
  bool ok() const { return !error; }
};

// Callback GetAuthSessionTicketResponse_t (id 163).
struct AuthSessionTicketResponse {
  uint32_t ticket = 0;
  SteamResult result;
};

struct SteamEvent {
  std::variant<AuthSessionTicketResponse> callback;
};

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
  virtual void activate_game_overlay_invite_dialog(uint64_t lobby) = 0;
  // Hands every queued callback to `deliver`, in order.
  virtual void run_callbacks(const std::function<void(SteamEvent)>& deliver) = 0;
};

struct LocalUser {
  std::string persona_name = "Player";
  SteamId steam_id = 76561197960287930ull;
  std::vector<uint8_t> ticket;  // empty: what the server's development admission accepts
};

class LocalClient final : public Client {
 public:
  explicit LocalClient(LocalUser user) : user_(std::move(user)) {}

  SteamId steam_id() const override { return user_.steam_id; }
  std::string persona_name() const override { return user_.persona_name; }
  std::string friend_persona_name(SteamId id) const override;
  uint32_t get_auth_session_ticket(std::span<uint8_t> buffer, uint32_t& length, SteamId identity) override;
  void activate_game_overlay_invite_dialog(uint64_t) override {}
  void run_callbacks(const std::function<void(SteamEvent)>& deliver) override;

  // Tests: queue a callback as Steam would.
  void post(SteamEvent event) { queued_.push_back(std::move(event)); }

 private:
  LocalUser user_;
  uint32_t next_ticket_ = 1;
  std::vector<SteamEvent> queued_;
};

struct InitError {
  std::string message;
};

// What the environment chooses (see above); `get_env` reads one variable.
struct Choice {
  enum class Kind : uint8_t { Local, Steamworks };
  Kind kind = Kind::Local;
  LocalUser user;
};
engine::Expected<Choice, InitError> choose(const std::function<std::optional<std::string>(const char*)>& get_env);

// Initialises Steam for the application id: sets SteamAppId and SteamGameId, then starts the
// chosen client.
engine::Expected<std::shared_ptr<Client>, InitError> init(AppId app_id, const Choice& choice);

// Turns Steam's persona-name bytes into text, invalid sequences becoming U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace game::steam
