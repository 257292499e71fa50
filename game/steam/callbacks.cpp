/*
 * Translates Steam's callbacks into the lobby's own events and logs them along the way.
 * SteamPlugin::build registers the timer resource, the event types and two systems, both limited
 * to the menu. One system visits each SteamEvent and sends join or update events, which carry
 * nothing but the lobby id; the other only ticks a timer and traces. Both take the Steam client as
 * optional, and must check the resource and then the pointer inside it before use.
 */
#include "game/steam/callbacks.hpp"

#include "core/state/app_state.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace game::steam {
namespace {

inline constexpr engine::log::Logger logger{"game::steam"};

// Joins several lambdas into one visitor by inheriting their call operators. std::visit then picks
// the lambda by the event's type, and a kind added to SteamEvent without a lambda here does not
// compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void handle_global_steam_lobby_events(engine::EventReader<SteamEvent> events,
                                      engine::EventWriter<lobby::JoinLobbyEvent> joins,
                                      engine::EventWriter<lobby::LobbyUpdateEvent> updates,
                                      std::optional<engine::Res<SteamClient>> steam) {
  for (const SteamEvent& event : events.read()) {
    std::visit(
        Overloaded{
            [](const AuthSessionTicketResponse& e) {
              logger.info("🔐 AuthSessionTicketResponse: {}", engine::debug_string(e.result));
            },
            [&](const LobbyDataUpdate& e) {
              logger.info("📊 LobbyDataUpdate: Lobby {} - Success: {}", e.lobby, e.success);
              // A failed update is logged but not passed on.
              if (e.success) updates.send({e.lobby});
            },
            [&](const GameLobbyJoinRequested& e) {
              logger.info("🎮 GameLobbyJoinRequested: {}", e.lobby);
              // Returns from this lambda only, so the loop goes on with the next event; without a
              // client the request is dropped after its log line.
              if (!steam || !(*steam)->client) return;
              // Persona names may hold invalid UTF-8, so they are converted before they reach the
              // log.
              const std::string name = utf8_lossy((*steam)->client->friend_persona_name(e.friend_id));
              logger.info("📩 Auto-joining lobby from friend: {}", name);
              joins.send({e.lobby});
            },
            [&](const LobbyChatUpdate& e) {
              logger.info("💬 LobbyChatUpdate: Lobby {} - User {} changed", e.lobby, e.changed);
              // Sent for entering and leaving alike, since state_change is not looked at.
              updates.send({e.lobby});
            },
            [](const P2PSessionConnectFail& e) { logger.error("❌ P2PSessionConnectFail: {}", engine::debug_string(e)); },
            [](const P2PSessionRequest& e) { logger.info("🔗 P2PSessionRequest: {}", engine::debug_string(e)); },
            [](const PersonaStateChange& e) {
              logger.trace("👤 PersonaStateChange: {} - {}", e.steam_id, engine::debug_string(e.change_flags));
            },
            [](const SteamServerConnectFailure& e) {
              logger.error("🚫 SteamServerConnectFailure: {}", engine::debug_string(e));
            },
            [](const SteamServersConnected&) { logger.info("✅ SteamServersConnected"); },
            [](const SteamServersDisconnected&) { logger.warn("❌ SteamServersDisconnected"); },
        },
        event.callback);
  }
}

void monitor_lobby_invites(engine::Res<engine::Time<>> time, engine::ResMut<LobbyMonitor> monitor,
                           std::optional<engine::Res<SteamClient>> steam) {
  // Ticks before the checks below, so the timer keeps its pace even while there is no Steam
  // client.
  monitor->timer.tick(time->delta());
  if (!monitor->timer.just_finished() || !steam || !(*steam)->client) return;
  logger.trace("Monitoring lobby state for user: {}", (*steam)->client->steam_id());
}

void SteamPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<LobbyMonitor>();
  app.add_event<SteamEvent>();
  app.add_event<lobby::JoinLobbyEvent>();
  app.add_event<lobby::LobbyUpdateEvent>();
  // The condition covers both systems, so the timer also stands still outside the menu.
  app.add_systems(engine::Update, engine::group(handle_global_steam_lobby_events, monitor_lobby_invites)
                                      .run_if(engine::in_state(AppState::Menu)));
}

}  // namespace game::steam
