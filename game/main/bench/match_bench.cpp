// The frame of a staged match (both teams in several states, a ghost, the first map), and of the
// same match with the HUD's panels full (game_hud_bench times the HUD's GUI alone): the whole
// client in a real window (a virtual display with Mesa's software GL when none is set), no frame
// pacing, no vertical sync, at 1366 × 768 and 1920 × 1080. Reported per frame: the main thread's
// CPU time (every system, the draw list, the GL submission and the buffer swap), and as counters its
// 50th, 95th and 99th percentiles, the time to build the draw list, the time to submit it, the draw
// calls and the vertices.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "engine/render/plugin.hpp"
#include "game/main/bench/open_screen.hpp"

namespace {

double thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void run_frames(benchmark::State& state, const char* name) {
  game::bench::OpenScreen screen(name, static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  engine::App* app = screen.app();
  if (!app) {
    state.SkipWithError(screen.error());
    return;
  }
  std::vector<double> frame_ns;
  double extract_ns = 0, submit_ns = 0, calls = 0, vertices = 0;
  for (auto _ : state) {
    const double start = thread_cpu_ns();
    app->update();
    frame_ns.push_back(thread_cpu_ns() - start);
    const auto& list = app->world().resource<engine::render::DrawList>();
    const auto& stats = app->world().resource<engine::render::RenderStats>();
    extract_ns += static_cast<double>(list.build_ns);
    submit_ns += static_cast<double>(stats.submit_ns);
    calls += stats.draw_calls;
    vertices += stats.vertices;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_p50_us"] = percentile(frame_ns, 0.50) / 1000.0;
  state.counters["cpu_p95_us"] = percentile(frame_ns, 0.95) / 1000.0;
  state.counters["cpu_p99_us"] = percentile(frame_ns, 0.99) / 1000.0;
  state.counters["extract_us"] = extract_ns / n / 1000.0;
  state.counters["submit_us"] = submit_ns / n / 1000.0;
  state.counters["draw_calls"] = calls / n;
  state.counters["vertices"] = vertices / n;
}

// The busy match (game/main/staged_world.hpp): 10 players, 20 monsters, 20 projectiles flying and
// turning, impacts and hit markers every few frames, slows, level-ups, items dropping, ground and
// active buffs, NPCs.
void run_busy_match_frames(benchmark::State& state) { run_frames(state, "busy-match"); }

BENCHMARK(run_busy_match_frames)
    ->Name("BusyMatchFrame/MainThreadCpu")
    ->Args({1366, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

void run_match_frames(benchmark::State& state) { run_frames(state, "match"); }
// The same match with the HUD's panels full and the stats window open.
void run_hud_frames(benchmark::State& state) { run_frames(state, "hud-stats"); }

BENCHMARK(run_match_frames)
    ->Name("StagedMatchFrame/MainThreadCpu")
    ->Args({1366, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);
BENCHMARK(run_hud_frames)
    ->Name("StagedHudFrame/MainThreadCpu")
    ->Args({1366, 768})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

}  // namespace
