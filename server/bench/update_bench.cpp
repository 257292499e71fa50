// The whole update of the dedicated server in a live match: the server app exactly as the program
// assembles it (build_server: command line, shared network, network server with admission, the
// store on a fresh database, the simulation on the shipped world), started in this process with
// `start --local --dev-admission` on a free 127.0.0.1 port, and 10 or 30 bot players on real UDP
// connections (server/bench/playing_bot.hpp) that learn spells, chase the round's monsters, strike
// them and cast at them, 60 frames a second each. The Ready phase and most of the Learn phase are skipped; measurement runs
// in the first Hunt phase, one iteration per server update at the server's pace of 128 updates a
// second.
//
// Each iteration's time is the update's CPU time on the server's thread (simulation, replication
// and transport: everything the update does). Counters: p50_us and p99_us of that CPU time,
// wall_p50_us and wall_p99_us of its wall time, bytes_per_client_s (what each bot received, UDP
// payload with the link's headers, per second), datagrams_per_update (what the server sent, ENet's
// acknowledgements included), and what the world held at the end (replicated
// entities, monsters, spells in flight, players). The bots play in a thread of their own, so that
// the server's thread does only what a dedicated server does.
//
//   build/release/server/server_update_bench

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/monster/components.hpp"
#include "core/network/replication.hpp"
#include "core/network/server_replication.hpp"
#include "core/player/components.hpp"
#include "core/spell/components.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/timers.hpp"
#include "engine/log/log.hpp"
#include "engine/testing/process.hpp"
#include "rocksdb_client/tests/temp_dir.hpp"
#include "server/bench/playing_bot.hpp"
#include "server/main/server.hpp"

namespace {

using namespace mechanics_core;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::filesystem::path kSource = TOVRIN_SOURCE_DIR;
constexpr auto kFrame = std::chrono::nanoseconds(7'812'500);
constexpr int kUpdatesPerSecond = 128;

double thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

// "1,3,5" and "2,4,6": the development identities of the bots, alternating between the teams.
std::string team_list(int clients, int first) {
  std::string list;
  for (int id = first; id <= clients; id += 2) list += (list.empty() ? "" : ",") + std::to_string(id);
  return list;
}

// Moves a phase timer on so that only `left` of it remains (the game's own tick then ends it).
void leave_only(engine::Timer& timer, std::chrono::milliseconds left) {
  const engine::Duration keep = engine::Duration::from_millis(static_cast<uint64_t>(left.count()));
  if (timer.remaining() > keep) timer.set_elapsed(timer.duration() - keep);
}

class LiveMatch {
 public:
  explicit LiveMatch(int clients) {
    engine::log::set_filter("off");
    const uint16_t port = engine::testing::free_udp_port();
    ::setenv("TEAM_A", team_list(clients, 1).c_str(), 1);
    ::setenv("TEAM_B", team_list(clients, 2).c_str(), 1);
    ::setenv("STEAM_WEB_API_KEY", "", 1);
    const std::string port_text = std::to_string(port);
    const std::string db = dir_ / "db";
    const char* argv[] = {"server", "start", "--local", "--dev-admission", "--bind-address", "127.0.0.1",
                          "--port", port_text.c_str(), "--db-path", db.c_str()};
    auto cli = server::cli::parse(static_cast<int>(std::size(argv)), argv);
    if (!cli) {
      error_ = "the command line did not parse";
      return;
    }
    server::build_server(app_, server::ServerStart{std::move(*cli), kSource / "assets"});

    const auto started = Clock::now();
    while (!serving()) {
      app_.update();
      if (app_.exit_requested() || Clock::now() - started > 60s) {
        error_ = "the server did not start";
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
    const auto& protocol = world().resource<network::Protocol>();
    for (int i = 0; i < clients; ++i) {
      bots_.push_back(std::make_unique<server::bench::PlayingBot>(protocol, port, 5000 + static_cast<uint64_t>(i)));
      if (!bots_.back()->error().empty()) {
        error_ = bots_.back()->error();
        return;
      }
    }
    bot_thread_ = std::thread([this] { play_bots(); });
    // Every bot in, the Ready phase cut short, three seconds of Learn to spend points, then two
    // seconds into the Hunt phase before measuring.
    bool learn_cut = false;
    std::optional<Clock::time_point> hunting;
    while (!hunting || Clock::now() - *hunting < 2s) {
      if (Clock::now() - started > 120s) {
        error_ = "the match did not reach the Hunt phase";
        return;
      }
      const auto& game = world().resource<engine::State<state::GameState>>().get();
      const auto& round = world().resource<engine::State<state::RoundState>>().get();
      if (game.is<state::game_state::Ready>()) leave_only(world().resource_mut<state::ReadyTimer>()->timer, 100ms);
      if (round.is<state::round_state::Learn>() && !learn_cut) {
        leave_only(world().resource_mut<state::LearnTimer>()->timer, 3s);
        learn_cut = true;
      }
      if (round.is<state::round_state::Hunt>() && !hunting) hunting = Clock::now();
      frame();
    }
  }

  ~LiveMatch() { stop_bots(); }

  const std::string& error() const { return error_; }
  engine::World& world() { return app_.world(); }

  // One frame: the server's update (its CPU and wall time kept), then the pause to the next frame.
  void frame() {
    const auto wall_before = Clock::now();
    const double cpu_before = thread_cpu_us();
    app_.update();
    last_cpu_us_ = thread_cpu_us() - cpu_before;
    last_wall_us_ = std::chrono::duration<double, std::micro>(Clock::now() - wall_before).count();
    pace(next_);
  }
  double last_cpu_us() const { return last_cpu_us_; }
  double last_wall_us() const { return last_wall_us_; }

  uint64_t bytes_received() const { return bytes_received_.load(); }
  // The datagrams the server sent so far (ENet's 32-bit counter).
  uint32_t datagrams_sent() {
    return static_cast<uint32_t>(world().resource<network::UdpServerTransport>().server->datagrams_sent());
  }
  std::size_t connected_bots() const { return connected_bots_.load(); }
  void stop_bots() {
    playing_ = false;
    if (bot_thread_.joinable()) bot_thread_.join();
  }
  bool hunting() { return world().resource<engine::State<state::RoundState>>().get().is<state::round_state::Hunt>(); }

  template <class... F>
  std::size_t count() {
    std::size_t n = 0;
    for ([[maybe_unused]] engine::Entity e : engine::Query<engine::Entity, engine::With<F>...>(world())) ++n;
    return n;
  }

 private:
  static void pace(Clock::time_point& next, std::chrono::nanoseconds frame = kFrame) {
    next += frame;
    const auto now = Clock::now();
    if (next < now - 100ms) next = now;  // far behind (a stall): start the pace again
    std::this_thread::sleep_until(next);
  }

  // The bots' thread: every bot's inputs and update, at the same pace as the server.
  void play_bots() {
    Clock::time_point next = Clock::now();
    while (playing_) {
      uint64_t bytes = 0;
      std::size_t connected = 0;
      for (auto& bot : bots_) {
        bot->play();
        bytes += bot->bytes_received();
        connected += bot->connected() ? 1 : 0;
      }
      bytes_received_ = bytes;
      connected_bots_ = connected;
      pace(next, server::bench::PlayingBot::kFrame);
    }
  }

  bool serving() {
    return world().has_resource<network::UdpServerTransport>() &&
           world().resource<engine::State<state::ServerState>>().get() == state::ServerState::Connected;
  }

  rocksdb_client::testing::TempDir dir_;
  engine::App app_;
  std::vector<std::unique_ptr<server::bench::PlayingBot>> bots_;
  std::string error_;
  std::thread bot_thread_;
  std::atomic<bool> playing_{true};
  std::atomic<uint64_t> bytes_received_{0};
  std::atomic<std::size_t> connected_bots_{0};
  Clock::time_point next_ = Clock::now();
  double last_cpu_us_ = 0;
  double last_wall_us_ = 0;
};

double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

void live_match_update(benchmark::State& bench) {
  const int clients = static_cast<int>(bench.range(0));
  LiveMatch match(clients);
  if (!match.error().empty()) {
    bench.SkipWithError(match.error().c_str());
    return;
  }
  std::vector<double> cpu, wall;
  std::size_t spells = 0;
  const uint64_t bytes_before = match.bytes_received();
  const uint32_t datagrams_before = match.datagrams_sent();
  const auto measured_from = Clock::now();
  for (auto _ : bench) {
    match.frame();
    bench.SetIterationTime(match.last_cpu_us() * 1e-6);
    cpu.push_back(match.last_cpu_us());
    wall.push_back(match.last_wall_us());
    if (cpu.size() % kUpdatesPerSecond == 0) spells = std::max(spells, match.count<spell::Spell>());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - measured_from).count();
  const uint64_t bytes = match.bytes_received() - bytes_before;
  const uint32_t datagrams = match.datagrams_sent() - datagrams_before;
  match.stop_bots();
  if (!match.hunting()) bench.SkipWithError("the Hunt phase ended while measured");
  if (match.connected_bots() != static_cast<std::size_t>(clients)) bench.SkipWithError("a bot lost its connection");
  bench.counters["p50_us"] = percentile(cpu, 0.50);
  bench.counters["p99_us"] = percentile(cpu, 0.99);
  bench.counters["wall_p50_us"] = percentile(wall, 0.50);
  bench.counters["wall_p99_us"] = percentile(wall, 0.99);
  bench.counters["bytes_per_client_s"] =
      static_cast<double>(bytes) / seconds / static_cast<double>(clients);
  bench.counters["datagrams_per_update"] = static_cast<double>(datagrams) / static_cast<double>(cpu.size());
  bench.counters["replicated"] = static_cast<double>(match.count<network::Replicated>());
  bench.counters["monsters"] = static_cast<double>(match.count<monster::Monster>());
  bench.counters["spells_max"] = static_cast<double>(spells);
  bench.counters["players"] = static_cast<double>(match.count<player::Player, player::PlayerName>());
}

BENCHMARK(live_match_update)
    ->Arg(10)
    ->Arg(30)
    ->Iterations(20 * kUpdatesPerSecond)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
