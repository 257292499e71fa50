// How fast the real server starts and how much memory it holds, with the shipped world: each
// iteration starts `server start --local` on a free 127.0.0.1 port with a fresh database and
// measures the time from the program's start to the moment it serves ("Server started: Setting
// state to connected", the UDP socket bound and the content loaded). The resident memory is read
// from /proc once it serves, then again after 10 s with three bot players moving.
//
//   build/release/server/server_start_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rocksdb_client/tests/temp_dir.hpp"
#include "server/tests/bot.hpp"
#include "engine/testing/process.hpp"

namespace {

using namespace std::chrono_literals;

const std::filesystem::path kProgram = TOVRIN_SERVER_PROGRAM;
const std::filesystem::path kSource = TOVRIN_SOURCE_DIR;

// VmRSS of a process, in MiB.
double resident_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

std::unique_ptr<engine::testing::Process> start(const rocksdb_client::testing::TempDir& dir, uint16_t port) {
  return std::make_unique<engine::testing::Process>(
      kProgram,
      std::vector<std::string>{"start", "--local", "--dev-admission", "--bind-address", "127.0.0.1", "--port",
                               std::to_string(port), "--db-path", dir / "db"},
      kSource, std::map<std::string, std::optional<std::string>>{{"STEAM_WEB_API_KEY", ""}, {"TOVRIN_LOG", "info"}});
}

void StartToListening(benchmark::State& state) {
  double rss_serving = 0;
  for (auto _ : state) {
    rocksdb_client::testing::TempDir dir;
    auto server = start(dir, engine::testing::free_udp_port());
    if (!server->read_until_contains("Server started: Setting state to connected", 60s)) {
      state.SkipWithError("the server did not start");
      break;
    }
    const auto listening = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(listening - server->started()).count());
    rss_serving = resident_mib(server->pid());
    server->signal(SIGTERM);
    server->wait_for_exit(30s);
  }
  state.counters["rss_serving_MiB"] = rss_serving;
}
BENCHMARK(StartToListening)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void ResidentWithThreePlayers(benchmark::State& state) {
  double rss = 0;
  for (auto _ : state) {
    rocksdb_client::testing::TempDir dir;
    const uint16_t port = engine::testing::free_udp_port();
    auto server = start(dir, port);
    if (!server->read_until_contains("Server started: Setting state to connected", 60s)) {
      state.SkipWithError("the server did not start");
      break;
    }
    std::vector<std::unique_ptr<server::testing::Bot>> bots;
    for (uint64_t i = 0; i < 3; ++i) bots.push_back(std::make_unique<server::testing::Bot>(port, 7000 + i));
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (int frame = 0; std::chrono::steady_clock::now() < until; ++frame) {
      for (std::size_t i = 0; i < bots.size(); ++i) {
        const float angle = static_cast<float>(frame) * 0.02f + static_cast<float>(i) * 2.0f;
        bots[i]->walk({std::cos(angle), std::sin(angle)});
        bots[i]->update();
      }
      server->drain();
      std::this_thread::sleep_for(7ms);
    }
    rss = resident_mib(server->pid());
    server->signal(SIGTERM);
    server->wait_for_exit(30s);
  }
  state.counters["rss_MiB"] = rss;
}
BENCHMARK(ResidentWithThreePlayers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
