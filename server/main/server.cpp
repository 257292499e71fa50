/*
 * Assembles the match server, runs it and decides when it ends. main sets the log filter, parses
 * the command line and installs the signal handlers before build_server registers resources,
 * plugins and systems; the runner then drives the updates until an AppExit is sent. A stop signal,
 * too few players in Waiting, nobody online during play, or the end of the countdown after the
 * match leads to that exit, with its own code. The progress of these waits lives in timer
 * resources, since the systems themselves keep nothing between frames.
 */
#include "server/main/server.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <utility>

#include "core/game/plugin.hpp"
#include "core/network/conditions.hpp"
#include "core/network/plugin.hpp"
#include "core/network/server/admission.hpp"
#include "core/network/server/plugin.hpp"
#include "core/state/plugin.hpp"
#include "core/util/paths.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/task/plugin.hpp"
#include "server/store/plugin.hpp"

namespace server {

namespace {

inline constexpr engine::log::Logger logger{"server"};

namespace state = mechanics_core::state;

// The one link between the signal handler and the app; 0 means that no signal is pending, as real
// signal numbers are positive.
std::atomic<int> g_stop_signal{0};

// A handler may do very little, so it just stores the number; logging and the exit request wait
// for watch_stop_signals.
extern "C" void on_stop_signal(int signal) { g_stop_signal.store(signal); }

// Run condition that holds the timeout and shutdown-start systems back in an app connected as a
// client.
bool server_or_single_player(std::optional<engine::Res<mechanics_core::network::NetworkStatus>> status) {
  return !mechanics_core::network::client_connected(status);
}

// INFO with the server's per-module filter, unless TOVRIN_LOG names another one.
void configure_logging() {
  const char* filter = std::getenv("TOVRIN_LOG");
  // A TOVRIN_LOG value that set_filter turns down falls back to the built-in filter, just like an
  // unset one.
  if (!filter || !engine::log::set_filter(filter)) engine::log::set_filter(kLogFilter);
}

}  // namespace

// Compares with the values of the last run. On the first run these are the initial values of
// PreviousStates, so a state that has already moved on is logged then.
void debug_state_changes(const engine::State<state::AppState>& app, const engine::State<state::ServerState>& server,
                         const engine::State<state::GameState>& game, engine::Local<PreviousStates> previous) {
  if (app.get() != previous->app) {
    logger.info("AppState changed: {}", engine::debug_string(app.get()));
    previous->app = app.get();
  }
  if (server.get() != previous->server) {
    logger.info("Server state changed: {}", engine::debug_string(server.get()));
    previous->server = server.get();
  }
  if (!(game.get() == previous->game)) {
    logger.info("GameState changed: {}", engine::debug_string(game.get()));
    previous->game = game.get();
  }
}

void shutdown_timer_tick(engine::Res<engine::Time<>> time, std::optional<engine::ResMut<ShutdownTimer>> shutdown,
                         engine::EventWriter<engine::AppExit> exits) {
  // The resource is absent until start_shutdown_timer inserts it, so this is idle during the
  // match.
  if (!shutdown) return;
  engine::Timer& timer = (*shutdown)->timer;
  timer.tick(time->delta());
  const engine::Duration remaining = timer.remaining();
  // Remaining time moves in frame steps and may never be a whole second, so a window of 20 ms is
  // tested. After 126 steps of 7.8125 ms, 9015 ms remain, and 15 is inside the window.
  if (remaining.as_millis() % 1000 < 20) logger.info("Server shutting down in {} seconds...", remaining.as_secs());
  if (timer.finished()) {
    logger.info("Shutdown timer completed. Gracefully shutting down server...");
    exits.send(engine::AppExit::success());
  }
}

void check_connection_timeout(const engine::State<state::GameState>& game, engine::Res<engine::Time<>> time,
                              engine::Res<mechanics_core::team::Teams> teams,
                              engine::Res<state::OnlinePlayers> online, engine::Res<state::GameSettings> settings,
                              engine::ResMut<ConnectionTimeoutTimer> timeout, engine::EventWriter<engine::AppExit> exits) {
  // Outside Waiting the timer stands still but keeps the time already counted.
  if (!game->is<state::game_state::Waiting>()) return;
  if (!timeout->started) {
    timeout->started = true;
    logger.info("⏱️  Starting 2-minute connection timeout timer");
  }
  timeout->timer.tick(time->delta());
  const std::size_t expected = teams->member_count();
  const std::size_t connected = online->size();
  // Completeness is tested before the timeout, so players who complete the teams in the very last
  // frame still save the match. The reset gives a full 120 s again if someone leaves. Without the
  // expected > 0 test, empty teams would count as complete at once.
  if (expected > 0 && connected >= expected) {
    logger.info("✅ All expected players connected ({}/{})", connected, expected);
    timeout->timer.reset();
    return;
  }
  if (!timeout->timer.finished()) return;
  if (expected > 0) {
    logger.error("❌ Connection timeout! Only {}/{} expected players connected after 2 minutes", connected, expected);
  } else {
    // min_players is only reported here; it plays no part in the decision.
    logger.error("❌ Connection timeout! Only {} players connected after 2 minutes (minimum: {})", connected,
                 settings->min_players);
  }
  logger.info("Shutting down server due to connection timeout...");
  exits.send(engine::AppExit::error(1));
}

// The active flag tells a running countdown from an idle one. Leaving Ready and Live, or any
// player online, ends the countdown and resets it, so each absence gets its own 120 s and absences
// do not add up.
void check_no_players_timeout(const engine::State<state::GameState>& game, engine::Res<engine::Time<>> time,
                              engine::Res<state::OnlinePlayers> online, engine::ResMut<NoPlayersTimer> timer,
                              engine::EventWriter<engine::AppExit> exits) {
  if (!game->is<state::game_state::Ready>() && !game->is<state::game_state::Live>()) {
    if (timer->active) {
      timer->active = false;
      timer->timer.reset();
    }
    return;
  }
  if (!online->empty()) {
    if (timer->active) {
      timer->active = false;
      timer->timer.reset();
      logger.info("✅ Player reconnected! Cancelling shutdown timer. {} players online", online->size());
    }
    return;
  }
  // The start and the first tick fall in the same frame; the flag keeps later frames from
  // resetting the timer again.
  if (!timer->active) {
    timer->active = true;
    timer->timer.reset();
    logger.warn("⚠️  All players disconnected! Starting 2-minute shutdown timer...");
  }
  timer->timer.tick(time->delta());
  if (timer->timer.finished()) {
    logger.error("❌ No players reconnected after 2 minutes. Shutting down server...");
    exits.send(engine::AppExit::error(2));
  }
}

// Must run once per finished match, which its run condition takes care of: a fresh timer inserted
// in every frame would never run out.
void start_shutdown_timer(engine::Commands commands) {
  logger.info("Game finished! Starting 10-second shutdown timer...");
  commands.insert_resource(ShutdownTimer{});
}

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // a second signal takes its default effect: the process ends
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void watch_stop_signals(engine::EventWriter<engine::AppExit> exits) {
  // Reading and clearing in one step turns one signal into one exit request and cannot lose a
  // signal that arrives in between.
  const int signal = g_stop_signal.exchange(0);
  if (signal == 0) return;
  logger.warn("Received {}: stopping the server (clients disconnected, players saved, database closed)",
              signal == SIGINT ? "SIGINT" : "SIGTERM");
  // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143, the usual shell convention; both fit
  // in eight bits.
  exits.send(engine::AppExit::error(static_cast<uint8_t>(128 + signal)));
}

void build_server(engine::App& app, ServerStart start) {
  // The command line goes in before CliPlugin is added below, which would otherwise parse its own
  // empty arguments and end the process.
  app.insert_resource(std::move(start.cli));
  engine::Time<engine::Fixed> fixed;
  // The fixed step equals the runner's frame, so at full pace one update carries one simulation
  // step.
  fixed.context_mut().timestep = kFrame;
  app.insert_resource(fixed);
  app.insert_resource(ConnectionTimeoutTimer{});
  app.insert_resource(NoPlayersTimer{});

  app.add_plugins(engine::task::TaskPoolPlugin{}, engine::asset::AssetPlugin{start.assets_root},
                  engine::StatesPlugin{});
  app.set_runner(engine::fixed_rate_runner(kFrame));

  app.add_plugins(cli::CliPlugin{}, mechanics_core::network::Plugin{}, mechanics_core::network::server::Plugin{},
                  mechanics_core::network::server::AdmissionPlugin{}, store::Plugin{},
                  mechanics_core::GamePlugin{start.assets_root / "maps"});

  app.add_systems(engine::First, watch_stop_signals);
  add_lifecycle_systems(app);
}

void add_lifecycle_systems(engine::App& app) {
  // The state log and the countdown run without a condition; the countdown is gated by its
  // resource instead.
  app.add_systems(engine::Update, debug_state_changes, shutdown_timer_tick,
                  engine::system(check_connection_timeout).run_if(server_or_single_player),
                  engine::system(check_no_players_timeout).run_if(server_or_single_player),
                  engine::system(start_shutdown_timer)
                      .run_if(engine::and_(server_or_single_player, state::plugin::entered_finished_state)));
}

int main(int argc, char** argv) {
  configure_logging();
  auto parsed = cli::parse(argc, argv);
  if (!parsed) return parsed.error().status;
  // Installed before the app is built, so a signal during assembly is remembered and acted on in
  // the first update.
  install_stop_signals();
  engine::App app;
  build_server(app, ServerStart{std::move(*parsed), mechanics_core::util::get_assets_path()});
  return app.run().code;
}

}  // namespace server
