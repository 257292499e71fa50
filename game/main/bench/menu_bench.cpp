// The frame loop of the idle main menu: the whole client on the main menu in a real window of the
// default size (1366 × 768; a virtual display with Mesa's software GL when none is set), no frame
// pacing, no vertical sync. CPU time per frame: the main thread's, and the whole process's (Mesa
// renders on threads of its own).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/log/log.hpp"
#include "game/main/screen_capture.hpp"
#include "game/main/tests/virtual_display.hpp"

namespace {

// One display for the whole program: the window system stays connected to it between runs.
bool have_display() {
  static std::unique_ptr<game::testing::VirtualDisplay> display;
  if (std::getenv("DISPLAY")) return true;
  display = std::make_unique<game::testing::VirtualDisplay>();
  if (!display->ok()) return false;
  display->use_here();
  return true;
}

void run_menu_frames(benchmark::State& state) {
  engine::log::set_filter("error");
  if (!have_display()) {
    state.SkipWithError("no display and Xvfb did not start");
    return;
  }
  game::ScreenRun run;
  run.screen = "main-menu";
  run.width = 1366;
  run.height = 768;
  // The content listings are read below the working directory: the source tree's.
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(TOVRIN_SOURCE_DIR);
  run.assets_root = std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets";
  run.state_folder = std::filesystem::temp_directory_path() / ("menu-bench-" + std::to_string(::getpid()));
  {
    engine::App app;
    game::build_screen_app(app, run);
    if (!game::capture_screen(app, 30)) {
      state.SkipWithError("the window could not be opened");
    } else {
      for (auto _ : state) app.update();
    }
  }
  std::filesystem::remove_all(run.state_folder);
  std::filesystem::current_path(previous);
}

BENCHMARK(run_menu_frames)->Name("IdleMenuFrame/MainThreadCpu")->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(run_menu_frames)
    ->Name("IdleMenuFrame/ProcessCpu")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime();

}  // namespace
