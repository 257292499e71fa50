// Soak of the dedicated server's memory over a live match: the real `server` program started with
// `start --local --dev-admission` on a free 127.0.0.1 port with a fresh database and the two teams
// named, and bot players on real UDP connections (server/bench/playing_bot.hpp: they learn spells,
// chase the round's monsters, strike them and cast at them) through Ready and round after round.
// The server's resident memory is printed every 30 s: all of it (VmRSS) and its anonymous part
// (RssAnon: the heap and the stacks, what a leak grows; the program's own pages come and go with
// the machine's memory pressure). Then the growth of the anonymous part (the slope of a
// least-squares line, in kB/s) in each half of the run after its first minute, and both figures
// once more 30 s after the players left.
//
//   build/release/server/server_memory_soak [seconds [players [program]]]
//
// 600 s, 2 players and the `server` built beside it unless given (another program: to compare
// builds).
//
// Not a test and not run by `make bench`: ten minutes by default.

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/game/plugin.hpp"
#include "core/network/server/plugin.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/task/plugin.hpp"
#include "engine/testing/process.hpp"
#include "rocksdb_client/tests/temp_dir.hpp"
#include "server/bench/playing_bot.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::filesystem::path kProgram = TOVRIN_SERVER_PROGRAM;
const std::filesystem::path kSource = TOVRIN_SOURCE_DIR;

// A field of a process's status (VmRSS, RssAnon), in KiB.
double status_kib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
  }
  return 0.0;
}

// The protocol as the game's programs register it (built, never run).
mechanics_core::network::Protocol game_protocol() {
  engine::App app;
  app.add_plugins(engine::task::TaskPoolPlugin{}, engine::asset::AssetPlugin{kSource / "assets"});
  app.add_plugins(mechanics_core::network::server::Plugin{}, mechanics_core::GamePlugin{kSource / "assets" / "maps"});
  return app.world().resource<mechanics_core::network::Protocol>();
}

std::string team_list(int players, int first) {
  std::string list;
  for (int id = first; id <= players; id += 2) list += (list.empty() ? "" : ",") + std::to_string(id);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
  const int players = argc > 2 ? std::atoi(argv[2]) : 2;
  const std::filesystem::path program = argc > 3 ? std::filesystem::path(argv[3]) : kProgram;
  engine::log::set_filter("off");

  rocksdb_client::testing::TempDir dir;
  const uint16_t port = engine::testing::free_udp_port();
  engine::testing::Process server(
      program,
      {"start", "--local", "--dev-admission", "--bind-address", "127.0.0.1", "--port", std::to_string(port),
       "--db-path", dir / "db"},
      kSource,
      std::map<std::string, std::optional<std::string>>{{"STEAM_WEB_API_KEY", ""},
                                                        {"TEAM_A", team_list(players, 1)},
                                                        {"TEAM_B", team_list(players, 2)},
                                                        {"TOVRIN_LOG", std::nullopt}});
  if (!server.read_until_contains("Server state changed: Connected", 120s)) {
    std::fprintf(stderr, "the server did not start\n%s\n", server.output().c_str());
    return 1;
  }
  const double serving_kib = status_kib(server.pid(), "VmRSS");
  const double serving_anon_kib = status_kib(server.pid(), "RssAnon");

  const auto protocol = game_protocol();
  std::vector<std::unique_ptr<server::bench::PlayingBot>> bots;
  for (int i = 0; i < players; ++i) {
    bots.push_back(std::make_unique<server::bench::PlayingBot>(protocol, port, 9000 + static_cast<uint64_t>(i)));
    if (!bots.back()->error().empty()) {
      std::fprintf(stderr, "bot %d: %s\n", i, bots.back()->error().c_str());
      return 1;
    }
  }

  std::printf("server serving: %.2f MiB resident, %.2f MiB of it anonymous\n", serving_kib / 1024.0,
              serving_anon_kib / 1024.0);
  std::printf("%8s %12s %12s\n", "seconds", "VmRSS MiB", "RssAnon MiB");
  const auto start = Clock::now();
  auto next = start;
  auto next_sample = start;
  std::vector<std::pair<double, double>> samples;  // seconds, anonymous KiB
  const auto frame = [&](bool playing) {
    for (auto& bot : bots) playing ? bot->play() : bot->idle();
    server.drain();
    next += server::bench::PlayingBot::kFrame;
    if (next < Clock::now() - 100ms) next = Clock::now();
    std::this_thread::sleep_until(next);
  };
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    frame(true);
    if (Clock::now() >= next_sample) {
      const double at = std::chrono::duration<double>(Clock::now() - start).count();
      const double anon = status_kib(server.pid(), "RssAnon");
      samples.emplace_back(at, anon);
      if (samples.size() % 3 == 1) {
        std::printf("%8.0f %12.2f %12.2f\n", at, status_kib(server.pid(), "VmRSS") / 1024.0, anon / 1024.0);
      }
      std::fflush(stdout);
      next_sample += 10s;
    }
    if (auto status = server.wait_for_exit(0ms)) {
      std::fprintf(stderr, "the server ended with status %d\n", *status);
      return 1;
    }
  }
  std::size_t connected = 0;
  for (auto& bot : bots) connected += bot->connected() ? 1 : 0;

  // Growth: the slope of the least-squares line through the samples of a span, in kB/s.
  const auto growth = [&](double from, double to) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : samples) {
      if (x < from || x > to) continue;
      n += 1;
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
    }
    return n >= 2 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) * 1.024 : 0.0;
  };
  const double middle = 60.0 + (seconds - 60.0) / 2.0;
  std::printf("bots connected at the end: %zu of %d\n", connected, players);
  std::printf("anonymous resident memory growth: %.3f kB/s from 60 s to %.0f s, %.3f kB/s from %.0f s to the end\n",
              growth(60.0, middle), middle, growth(middle, seconds), middle);

  // The players leave; the server keeps running without them.
  for (auto& bot : bots) bot->leave();
  const auto left = Clock::now();
  while (Clock::now() - left < 30s) frame(false);
  std::printf("30 s after the players left: %.2f MiB resident, %.2f MiB of it anonymous\n",
              status_kib(server.pid(), "VmRSS") / 1024.0, status_kib(server.pid(), "RssAnon") / 1024.0);
  server.signal(SIGTERM);
  server.wait_for_exit(30s);
  return connected == static_cast<std::size_t>(players) ? 0 : 1;
}
