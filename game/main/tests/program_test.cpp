// The game program as a player starts it: the version, a bad port, a broken settings file, and
// a whole run under a virtual display from the window to the menu and back out by closing it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/yaml/yaml.hpp"
#include "engine/testing/process.hpp"
#include "game/main/tests/virtual_display.hpp"
#include "game/main/tests/x11_window.hpp"
#include "game/settings/settings.hpp"

namespace game {
namespace {

using namespace std::chrono_literals;

// A private working folder for one test, and the game's whole world on disk: run_game starts the
// program in it, so relative paths such as local/state land here. The process id and the test's
// name in the path keep tests running side by side apart. It can only be built inside a running
// test, as current_test_info() is null elsewhere. Each test declares it before the game, so the
// game object is destroyed first and the tree is removed after it.
struct Folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("game-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() {
    // A folder left behind by an earlier run with the same process id would bring its old settings
    // into this one.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  // Where the program keeps its settings when the command line names no other state folder.
  std::filesystem::path settings() const { return path / "local" / "state" / "settings.yaml"; }
};

// The whole file as text; a file that cannot be opened gives an empty string, so a missing one
// shows up in the caller's comparison or parse.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

engine::testing::Process run_game(const Folder& folder, std::vector<std::string> args,
                                  std::map<std::string, std::optional<std::string>> env = {}) {
  // emplace leaves a key that is already there alone, so a test can pass its own value for any of
  // these three and it wins over the default.
  env.emplace("SDL_AUDIODRIVER", "dummy");
  env.emplace("TOVRIN_TEST_UNPACED", "1");
  env.emplace("DBUS_SESSION_BUS_ADDRESS", testing::VirtualDisplay::kNoSessionBus);
  return engine::testing::Process(TOVRIN_GAME_PROGRAM, args, folder.path, env);
}

TEST(Program, VersionPrintsItAndEnds) {
  Folder folder;
  auto game = run_game(folder, {"version"});
  EXPECT_EQ(game.wait_for_exit(60s), 0);
  // Compares the whole output, so one extra log line fails it too; the number has to move with the
  // program's version.
  EXPECT_EQ(game.output(), "2.8.6\n");
  // The settings are read (and so created) before anything else.
  auto settings = engine::yaml::from_string<settings::Settings>(read(folder.settings()));
  // Ends the test here when the text did not parse, before the result is dereferenced below.
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, settings::Settings::defaults());
}

TEST(Program, APortOutOfRangeEndsWithTwo) {
  Folder folder;
  // 70000 is above 65535, the largest UDP port. The expected status is 2, apart from the 1 of a
  // start that fails later for want of Steam.
  auto game = run_game(folder, {"client", "--udp-port", "70000"});
  EXPECT_EQ(game.wait_for_exit(60s), 2);
  EXPECT_NE(game.output().find("udp-port"), std::string::npos) << game.output();
}

TEST(Program, ABrokenSettingsFileIsRebuilt) {
  Folder folder;
  std::filesystem::create_directories(folder.settings().parent_path());
  // Readable YAML whose value is no boolean, so it is the conversion to settings that fails. The
  // temporary stream closes at the end of the statement, which puts the text on disk before the
  // game starts.
  std::ofstream(folder.settings()) << "video:\n  vsync: maybe\n";
  auto game = run_game(folder, {"version"});
  EXPECT_EQ(game.wait_for_exit(60s), 0);
  // The message is checked in two pieces, leaving the reason between them free to change.
  EXPECT_NE(game.output().find("Failed to load settings: "), std::string::npos) << game.output();
  EXPECT_NE(game.output().find(". Resetting to defaults."), std::string::npos) << game.output();
  auto settings = engine::yaml::from_string<settings::Settings>(read(folder.settings()));
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, settings::Settings::defaults());
}

TEST(Program, WithoutSteamItDoesNotStart) {
  Folder folder;
  auto game = run_game(folder, {}, {{"TOVRIN_STEAM", "steamworks"}});
  EXPECT_EQ(game.wait_for_exit(60s), 1);
  EXPECT_NE(game.output().find("Steam initialisation failed"), std::string::npos) << game.output();
}

// The window's settings come from the state folder the command line names, and a new file there
// starts from the local backend under --local; nothing is written to the default folder.
TEST(Program, TheStateFolderOfTheCommandLineHoldsTheOnlySettings) {
  Folder folder;
  // Asking for Steamworks makes the run end by itself with status 1, after the settings are
  // written and with no display needed. The relative "elsewhere" takes the place of "local", so
  // the file is expected in elsewhere/state.
  auto game = run_game(folder, {"client", "-s", "elsewhere", "--local"}, {{"TOVRIN_STEAM", "steamworks"}});
  EXPECT_EQ(game.wait_for_exit(60s), 1) << game.output();
  EXPECT_FALSE(std::filesystem::exists(folder.settings()));
  auto settings = engine::yaml::from_string<settings::Settings>(read(folder.path / "elsewhere" / "state" / "settings.yaml"));
  ASSERT_TRUE(settings) << game.output();
  EXPECT_EQ(settings->backend.api_url, settings::kLocalApiUrl);
}

TEST(Program, RunsToTheMenuUnderAVirtualDisplayAndQuitsWhenTheWindowCloses) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  Folder folder;
  // The content listings are read below the working directory.
  std::filesystem::create_directory_symlink(std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", folder.path / "assets");
  settings::Settings windowed = settings::Settings::defaults();
  windowed.video.display_mode = settings::DisplayMode::Windowed;
  windowed.video.resolution = {800.0f, 600.0f};
  std::filesystem::create_directories(folder.settings().parent_path());
  std::ofstream(folder.settings()) << engine::yaml::to_string(windowed);

  auto game = run_game(folder, {},
                       {{"DISPLAY", display.name()},
                        {"LIBGL_ALWAYS_SOFTWARE", "1"},
                        {"TOVRIN_LOG", "info,game::ui::themes=debug"},
                        {"TOVRIN_STEAM_PERSONA", "Tester"}});
  // Each search covers the text from its start, so the three messages may come in any order.
  bool in_menu = game.read_until(
      [](const std::string& out) {
        return out.find("Authentication successful for user: Tester, transitioning to main menu") != std::string::npos &&
               out.find("MenuState changed: MainMenu") != std::string::npos &&
               out.find("Installed the Tovrin theme") != std::string::npos;
      },
      120s);
  ASSERT_TRUE(in_menu) << game.output();
  // Nothing more is read from the game before these three checks, so their messages must have come
  // by the time the menu was reached.
  EXPECT_NE(game.output().find("Opened the window \"Tovrin\" (800x600)"), std::string::npos);
  EXPECT_NE(game.output().find("AppState changed: Menu"), std::string::npos);
  EXPECT_NE(game.output().find("Applied video settings: 800x600 (Windowed), VSync: true, FPS: VSync"), std::string::npos);

  // Asks the display for the real size, where the log only tells what the game meant to open.
  auto size = testing::window_size(display.name(), "Tovrin");
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->first, 800);
  EXPECT_EQ(size->second, 600);
  ASSERT_TRUE(testing::close_window(display.name(), "Tovrin"));
  EXPECT_EQ(game.wait_for_exit(60s), 0) << game.output();
}

// A window size saved on a larger monitor opens fitted to this display (1280 x 720); the saved size
// stays in the file.
TEST(Program, ASavedWindowLargerThanTheDisplayOpensFittedToIt) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  Folder folder;
  std::filesystem::create_directory_symlink(std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", folder.path / "assets");
  settings::Settings large = settings::Settings::defaults();
  large.video.display_mode = settings::DisplayMode::Windowed;
  // Twice the display's 1280 x 720 in each direction, so neither side fits unchanged.
  large.video.resolution = {2560.0f, 1440.0f};
  std::filesystem::create_directories(folder.settings().parent_path());
  const std::string saved = engine::yaml::to_string(large);
  std::ofstream(folder.settings()) << saved;

  auto game = run_game(folder, {},
                       {{"DISPLAY", display.name()}, {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"TOVRIN_LOG", "info"},
                        {"TOVRIN_STEAM_PERSONA", "Tester"}});
  bool in_menu = game.read_until(
      [](const std::string& out) { return out.find("MenuState changed: MainMenu") != std::string::npos; }, 120s);
  ASSERT_TRUE(in_menu) << game.output();
  auto size = testing::window_size(display.name(), "Tovrin");
  ASSERT_TRUE(size.has_value());
  // Upper bounds only: 1280 x 720 passes and so does anything smaller, while an unfitted 2560
  // fails.
  EXPECT_LE(size->first, 1280);
  EXPECT_LE(size->second, 720);
  // Compared byte for byte while the game is still running, so a fitted size written back on
  // opening would show.
  EXPECT_EQ(read(folder.settings()), saved);
  ASSERT_TRUE(testing::close_window(display.name(), "Tovrin"));
  EXPECT_EQ(game.wait_for_exit(60s), 0) << game.output();
}

}  // namespace
}  // namespace game
