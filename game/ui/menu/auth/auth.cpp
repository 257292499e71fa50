/*
 * Fetches the user's identity and a session ticket from Steam when the menu is entered and reports
 * the outcome through events. The request fills AuthData and sends a success or an error; the two
 * handlers, which run in Update while the menu is active, write that outcome into AuthData, and a
 * success also switches the menu screen. Failed ticket responses from Steam join the same error
 * path.
 */
#include "game/ui/menu/auth/auth.hpp"

#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"

namespace game::ui::menu::auth {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::menu::auth"};

}  // namespace

// Every kind other than SteamNotAvailable gets the ticket prefix, so a new kind would need its own
// case here.
std::string AuthenticationError::display() const {
  return (kind == Kind::SteamNotAvailable ? "Steam not available: " : "Failed to get auth ticket: ") + text;
}

void auto_request_steam_ticket(engine::ResMut<AuthData> auth_ref, engine::EventWriter<AuthErrorEvent> errors,
                               engine::EventWriter<AuthSuccessEvent> successes,
                               std::optional<engine::Res<steam::SteamClient>> steam) {
  // Steam can be absent in two ways: no resource at all, or a resource without a client. AuthData
  // is left alone here; handle_auth_error records the failure.
  if (!steam || !(*steam)->client) {
    errors.send({{AuthenticationError::Kind::SteamNotAvailable, "Steam client not available. Please launch through Steam."}});
    return;
  }
  AuthData& auth = auth_ref.get_mut();
  steam::Client& client = *(*steam)->client;
  auth.is_authenticating = true;
  auth.auto_requested = true;
  uint64_t id = client.steam_id();
  std::string name = steam::utf8_lossy(client.persona_name());
  auth.steam_id = id;
  auth.persona_name = name;
  logger.info("Auto-requesting Steam auth ticket for user: {} (ID: {})", name, id);

  // The ticket is requested for the user's own identity.
  uint64_t identity = client.steam_id();
  std::vector<uint8_t> buffer(kTicketBufferSize, 0);
  uint32_t length = 0;
  uint32_t handle = client.get_auth_session_ticket(buffer, length, identity);
  // The length is capped at the buffer's size, so the resize below can only cut off the unused
  // tail: 240 stays 240, 2000 would become 1024.
  std::size_t n = std::min<std::size_t>(length, kTicketBufferSize);
  logger.info("Successfully created auth ticket, length: {} bytes", n);
  buffer.resize(n);
  auth.ticket_handle = handle;
  // Copied, because the buffer itself is moved into the event below.
  auth.session_ticket = buffer;
  auth.is_authenticating = false;
  auth.is_authenticated = true;
  successes.send(AuthSuccessEvent{name, std::move(buffer), id});
}

void handle_steam_events(engine::EventReader<steam::SteamEvent> events, engine::EventWriter<AuthErrorEvent> errors) {
  // The queue carries other Steam callbacks too, which are passed over. A good response is only
  // logged, as the success event has already been sent by the request.
  for (const steam::SteamEvent& event : events.read()) {
    const auto* response = std::get_if<steam::AuthSessionTicketResponse>(&event.callback);
    if (!response) continue;
    std::string result = response->result.ok() ? "Ok(())" : "Err(" + *response->result.error + ")";
    logger.info("Received auth session ticket response: {}", result);
    if (!response->result.ok()) {
      errors.send({{AuthenticationError::Kind::TicketFailed, "Steam auth ticket validation failed: " + result}});
    }
  }
}

void handle_auth_success(engine::EventReader<AuthSuccessEvent> successes, engine::ResMut<AuthData> auth_ref,
                         engine::NextState<MenuState>& next_menu) {
  for (const AuthSuccessEvent& success : successes.read()) {
    // Mutable access is taken inside the loop, so frames without an event do not touch the
    // resource. With several events the last one wins.
    AuthData& auth = auth_ref.get_mut();
    auth.is_authenticating = false;
    auth.persona_name = success.persona_name;
    auth.steam_id = success.steam_id;
    auth.session_ticket = success.ticket;
    auth.is_authenticated = true;
    logger.info("Authentication successful for user: {}, transitioning to main menu", success.persona_name);
    next_menu.set(MenuState::MainMenu);
  }
}

// Records the failure without changing the screen.
void handle_auth_error(engine::EventReader<AuthErrorEvent> errors, engine::ResMut<AuthData> auth_ref) {
  for (const AuthErrorEvent& event : errors.read()) {
    AuthData& auth = auth_ref.get_mut();
    auth.error = event.error.display();
    auth.is_authenticating = false;
    auth.is_authenticated = false;
    logger.error("Authentication error: {}", event.error.display());
  }
}

void AuthPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<AuthData>();
  app.add_event<AuthSuccessEvent>();
  app.add_event<AuthErrorEvent>();
  app.add_event<steam::SteamEvent>();
  // Tied to entering the state, so each return to the menu requests a ticket again.
  app.add_systems(engine::on_enter(AppState::Menu), engine::group(auto_request_steam_ticket, handle_steam_events));
  app.add_systems(engine::Update,
                  engine::group(handle_auth_success, handle_auth_error).run_if(engine::in_state(AppState::Menu)));
}

}  // namespace game::ui::menu::auth
