#pragma once
// What Steam tells the game outside its own calls, as the lobby needs it: SteamPlugin reads the
// Steam events of each frame in the menu and turns a friend's join request into JoinLobbyEvent
// and any change of a lobby's data or membership into LobbyUpdateEvent; the other kinds are only
// logged. It is added right after SteamIntegrationPlugin (game/steam/plugin.hpp), which pumps the
// callbacks at the very start of each frame.

#include <optional>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"
#include "game/lobby/lobby.hpp"
#include "game/steam/plugin.hpp"

namespace game::steam {

// Resource: the pace of the lobby watch (a repeating second).
struct LobbyMonitor {
  engine::Timer timer{engine::Duration::from_secs(1), engine::TimerMode::Repeating};
};

// Each frame in the menu: logs every Steam event by kind; a join request (with Steam) becomes one
// JoinLobbyEvent, a successful lobby data update and every lobby chat update one LobbyUpdateEvent.
void handle_global_steam_lobby_events(engine::EventReader<SteamEvent> events,
                                      engine::EventWriter<lobby::JoinLobbyEvent> joins,
                                      engine::EventWriter<lobby::LobbyUpdateEvent> updates,
                                      std::optional<engine::Res<SteamClient>> steam);

// Each frame in the menu: once a second, with Steam, a trace line naming the user.
void monitor_lobby_invites(engine::Res<engine::Time<>> time, engine::ResMut<LobbyMonitor> monitor,
                           std::optional<engine::Res<SteamClient>> steam);

struct SteamPlugin {
  void build(engine::App& app);
};

}  // namespace game::steam
