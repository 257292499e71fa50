#pragma once
// What the client's frame benchmarks share: one virtual display for the whole program (with Mesa's
// software GL) when none is set, and a screen of the screenshot program (game/main/screen_capture.hpp)
// open in a real window, built from the source tree, without frame pacing or vertical sync.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "game/main/screen_capture.hpp"
#include "game/main/tests/virtual_display.hpp"

namespace game::bench {

// The display set, or one for the whole program whose screen is larger than the benchmarks'
// windows, which would otherwise open fitted to it.
inline bool have_display() { return std::getenv("DISPLAY") || engine::testing::use_shared_display("1920x1080x24"); }

// The screen in a window of that size after its first 30 frames; `app()` is none when the display
// or the window could not be had (`error()` says which). The working directory is the source tree's
// while it is open (the content listings are read below it).
class OpenScreen {
 public:
  OpenScreen(std::string screen, uint32_t width, uint32_t height) {
    engine::log::set_filter("error");
    if (!have_display()) {
      error_ = "no display and Xvfb did not start";
      return;
    }
    run_.screen = std::move(screen);
    run_.width = width;
    run_.height = height;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(TOVRIN_SOURCE_DIR);
    run_.assets_root = std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets";
    run_.state_folder = std::filesystem::temp_directory_path() / (run_.screen + "-bench-" + std::to_string(::getpid()));
    app_ = std::make_unique<engine::App>();
    build_screen_app(*app_, run_);
    if (!capture_screen(*app_, 30)) {
      error_ = "the window could not be opened";
      opened_ = false;
    }
  }
  ~OpenScreen() {
    if (previous_.empty()) return;
    app_.reset();
    std::filesystem::remove_all(run_.state_folder);
    std::filesystem::current_path(previous_);
  }
  OpenScreen(const OpenScreen&) = delete;
  OpenScreen& operator=(const OpenScreen&) = delete;

  engine::App* app() { return opened_ ? app_.get() : nullptr; }
  const char* error() const { return error_; }

 private:
  ScreenRun run_;
  std::filesystem::path previous_;
  std::unique_ptr<engine::App> app_;
  bool opened_ = true;
  const char* error_ = "";
};

}  // namespace game::bench
