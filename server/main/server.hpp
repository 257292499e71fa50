#pragma once
// The dedicated server program: one headless app that hosts one match and ends itself.
//
// Start-up, in order: the command line is parsed (help and usage errors end the program here);
// the fixed step of 1/128 s; the two 120 s lifecycle timers; the engine's headless plugins (task
// pools of at most four threads, the asset server on the game's assets, the states); the log
// filter (INFO, with TOVRIN_LOG replacing it when set); the program's plugins in their order:
// command line, shared network, network server with the admission, the store, the simulation;
// the five lifecycle systems; then the loop, one update every 7,812,500 ns at most, until an exit
// is requested. The process ends with the exit's code:
//
//   0    10 s after the match finished
//   1    120 s in Waiting without all expected players
//   2    120 s in Ready or Live with nobody online
//   130  SIGINT, 143 SIGTERM: the operator stopped it (clients told, players saved, database closed)
//   101  a start-up failure (its message is logged): no Steam key, no database path, a port that
//        cannot be bound, a database that does not open

#include <filesystem>
#include <optional>
#include <string>

#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/state/settings.hpp"
#include "core/team/teams.hpp"
#include "engine/app/app.hpp"
#include "engine/app/exit.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/timer.hpp"
#include "server/cli/cli.hpp"

namespace server {

inline constexpr engine::Duration kFrame = engine::Duration::from_nanos(7'812'500);
// The per-module filter of the server's log.
inline constexpr std::string_view kLogFilter =
    "info,engine::window=error,engine::gui=info,engine::ecs=trace,mechanics_core::network::udp=debug";

// Resource: the wait for the expected players in Waiting.
struct ConnectionTimeoutTimer {
  engine::Timer timer{engine::Duration::from_secs(120), engine::TimerMode::Once};
  bool started = false;
};

// Resource: the countdown while nobody is online in Ready or Live.
struct NoPlayersTimer {
  engine::Timer timer{engine::Duration::from_secs(120), engine::TimerMode::Once};
  bool active = false;
};

// Resource, from the frame after the match finished: the last 10 s.
struct ShutdownTimer {
  engine::Timer timer{engine::Duration::from_secs(10), engine::TimerMode::Once};
};

// The memory of debug_state_changes.
struct PreviousStates {
  mechanics_core::state::AppState app = mechanics_core::state::AppState::Splash;
  mechanics_core::state::ServerState server = mechanics_core::state::ServerState::Loading;
  mechanics_core::state::GameState game = mechanics_core::state::game_state::Loading{};
};

void debug_state_changes(const engine::State<mechanics_core::state::AppState>& app,
                         const engine::State<mechanics_core::state::ServerState>& server,
                         const engine::State<mechanics_core::state::GameState>& game,
                         engine::Local<PreviousStates> previous);
void shutdown_timer_tick(engine::Res<engine::Time<>> time, std::optional<engine::ResMut<ShutdownTimer>> shutdown,
                         engine::EventWriter<engine::AppExit> exits);
void check_connection_timeout(const engine::State<mechanics_core::state::GameState>& game,
                              engine::Res<engine::Time<>> time, engine::Res<mechanics_core::team::Teams> teams,
                              engine::Res<mechanics_core::state::OnlinePlayers> online,
                              engine::Res<mechanics_core::state::GameSettings> settings,
                              engine::ResMut<ConnectionTimeoutTimer> timeout, engine::EventWriter<engine::AppExit> exits);
void check_no_players_timeout(const engine::State<mechanics_core::state::GameState>& game,
                              engine::Res<engine::Time<>> time,
                              engine::Res<mechanics_core::state::OnlinePlayers> online,
                              engine::ResMut<NoPlayersTimer> timer, engine::EventWriter<engine::AppExit> exits);
void start_shutdown_timer(engine::Commands commands);

// The operator's stop: SIGINT and SIGTERM become an exit request with code 128 + the signal's
// number, once; a second signal ends the process at once.
void install_stop_signals();
void watch_stop_signals(engine::EventWriter<engine::AppExit> exits);

// The five lifecycle systems, in the per-frame update, with their run conditions.
void add_lifecycle_systems(engine::App& app);

// What the entry routine has prepared before the app is assembled.
struct ServerStart {
  cli::Cli cli;
  std::filesystem::path assets_root;  // get_assets_path() for the program
};

// Assembles the server app (steps 3 to 9 of the start-up).
void build_server(engine::App& app, ServerStart start);

// The entry function: returns the process status.
int main(int argc, char** argv);

}  // namespace server
