// game_screenshot: renders one screen of the client in a window and writes it as a PNG.
//
//   game_screenshot theme-demo docs/client-theme.png [--width 1280] [--height 720]
//   game_screenshot main-menu docs/main-menu-es-AR.png --language es-AR --width 1600 --height 900
//
// Run it under a display; tools/screenshots/take-screenshots runs it under Xvfb with Mesa's
// software GL.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/util/paths.hpp"
#include "game/main/screen_capture.hpp"

int main(int argc, char** argv) {
  CLI::App cli{"Renders one screen of the client and writes it as a PNG", "game_screenshot"};
  game::ScreenRun run;
  std::string out;
  std::string names;
  for (std::string_view name : game::kScreens) names += (names.empty() ? "" : ", ") + std::string(name);
  cli.add_option("screen", run.screen, "The screen: " + names)
      ->required();
  cli.add_option("output", out, "The PNG file to write")->required();
  cli.add_option("--width", run.width, "Window width")->capture_default_str();
  cli.add_option("--height", run.height, "Window height")->capture_default_str();
  cli.add_option("--background-time", run.background_time,
                 "The main menu background's time in seconds (default: the time since the start)");
  cli.add_option("--language", run.language, "The saved interface language (en-US, es-ES, es-AR)")->capture_default_str();
  CLI11_PARSE(cli, argc, argv);
  if (!game::is_known_screen(run.screen)) {
    std::fprintf(stderr, "unknown screen \"%s\" (%s)\n", run.screen.c_str(), names.c_str());
    return 2;
  }
  run.assets_root = mechanics_core::util::get_assets_path();
  run.state_folder = std::filesystem::temp_directory_path() / ("tovrin-screenshot-" + std::to_string(::getpid()));
  int status = 0;
  {
    engine::App app;
    game::build_screen_app(app, run);
    auto image = game::capture_screen(app);
    if (!image) {
      std::fprintf(stderr, "the window could not be opened (is DISPLAY set?)\n");
      status = 1;
    } else if (!game::write_png(*image, out)) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      status = 1;
    }
  }
  std::filesystem::remove_all(run.state_folder);
  return status;
}
