// The frame loop of the idle main menu: the whole client on the main menu in a real window of the
// default size (1366 × 768; a virtual display with Mesa's software GL when none is set), at 60
// frames a second (the menu's own cap of 15 lifted, no vertical sync). CPU time per frame: the
// main thread's, and the whole process's (Mesa renders on threads of its own); times 60 it is the
// share of a core the menu takes at 60 frames a second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "game/main/bench/open_screen.hpp"

namespace {

void run_menu_frames(benchmark::State& state) {
  game::bench::OpenScreen screen("main-menu", 1366, 768);
  engine::App* app = screen.app();
  if (!app) {
    state.SkipWithError(screen.error());
    return;
  }
  auto next = std::chrono::steady_clock::now();
  for (auto _ : state) {
    app->update();
    next += std::chrono::nanoseconds(16'666'667);
    std::this_thread::sleep_until(next);
  }
}

BENCHMARK(run_menu_frames)->Name("IdleMenuFrame/MainThreadCpu")->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(run_menu_frames)
    ->Name("IdleMenuFrame/ProcessCpu")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime();

}  // namespace
