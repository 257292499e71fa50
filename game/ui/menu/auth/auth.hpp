#pragma once
// The Steam login: on each entry into the menu the client asks Steam for the user's id, persona
// name and a session ticket, keeps them in AuthData and switches to the main menu. The ticket is
// the player's credential towards the match server.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "game/steam/plugin.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::ui::menu::auth {

inline constexpr std::size_t kTicketBufferSize = 1024;

// Resource: the login state.
struct AuthData {
  std::optional<uint64_t> steam_id;
  std::string persona_name;
  std::optional<std::vector<uint8_t>> session_ticket;  // the raw bytes Steam wrote, at most 1024
  std::optional<std::string> error;
  std::optional<uint32_t> ticket_handle;
  bool is_authenticating = false;
  bool auto_requested = false;
  bool is_authenticated = false;
};

struct AuthenticationError {
  enum class Kind : uint8_t { SteamNotAvailable, TicketFailed };
  Kind kind;
  std::string text;
  // "Steam not available: ...", "Failed to get auth ticket: ..."
  std::string display() const;
};

struct AuthSuccessEvent {
  std::string persona_name;
  std::vector<uint8_t> ticket;
  uint64_t steam_id = 0;
};

struct AuthErrorEvent {
  AuthenticationError error;
};

// On entering the menu: requests the ticket (or reports that Steam is absent).
void auto_request_steam_ticket(engine::ResMut<AuthData> auth, engine::EventWriter<AuthErrorEvent> errors,
                               engine::EventWriter<AuthSuccessEvent> successes,
                               std::optional<engine::Res<steam::SteamClient>> steam);
// On entering the menu: reports the failed ticket responses pending then.
void handle_steam_events(engine::EventReader<steam::SteamEvent> events, engine::EventWriter<AuthErrorEvent> errors);
// Each frame in the menu.
void handle_auth_success(engine::EventReader<AuthSuccessEvent> successes, engine::ResMut<AuthData> auth,
                         engine::NextState<MenuState>& next_menu);
void handle_auth_error(engine::EventReader<AuthErrorEvent> errors, engine::ResMut<AuthData> auth);

struct AuthPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::menu::auth
