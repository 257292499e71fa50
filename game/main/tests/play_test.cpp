// A player at the keyboard, end to end: the real server on 127.0.0.1 with development admission,
// the real game joining it under a virtual display, D held for two seconds through the X test
// extension (a busy machine may take a good part of that before the walk starts; longer, a player
// at full speed would reach the rocks east of the spawn and be turned aside), the window closed and
// the server stopped; the player record the server stored has moved right.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/gui/gui.hpp"
#include "engine/json/reader.hpp"
#include "engine/testing/process.hpp"
#include "engine/yaml/yaml.hpp"
#include "game/main/tests/ui_items.hpp"
#include "game/main/tests/virtual_display.hpp"
#include "game/main/tests/x11_window.hpp"
#include "game/settings/settings.hpp"
#include "models/player.hpp"
#include "rocksdb_client/rocksdb.hpp"
#include "rocksdb_client/tests/temp_dir.hpp"

namespace game {
namespace {

using namespace std::chrono_literals;
using shared::models::player::Player;

TEST(Play, HoldingDWalksThePlayerRightOnARealServer) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  rocksdb_client::testing::TempDir dir;
  const std::string db_path = dir / "db";
  const uint16_t port = engine::testing::free_udp_port();

  engine::testing::Process server(TOVRIN_SERVER_PROGRAM,
                                  {"start", "--local", "--dev-admission", "--bind-address", "127.0.0.1", "--port",
                                   std::to_string(port), "--db-path", db_path},
                                  TOVRIN_SOURCE_DIR,
                                  {{"STEAM_WEB_API_KEY", ""}, {"TEAM_A", std::nullopt}, {"TEAM_B", std::nullopt},
                                   {"TOVRIN_LOG", "info"}});
  ASSERT_TRUE(server.read_until_contains("Server state changed: Connected", 60s)) << server.output();

  // The game in a window of its own, run from a folder with the content listings.
  const std::filesystem::path folder = dir.path() / "player";
  std::filesystem::create_directories(folder / "local" / "state");
  std::filesystem::create_directory_symlink(std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", folder / "assets");
  settings::Settings windowed = settings::Settings::defaults();
  windowed.video.display_mode = settings::DisplayMode::Windowed;
  windowed.video.resolution = {800.0f, 600.0f};
  std::ofstream(folder / "local" / "state" / "settings.yaml") << engine::yaml::to_string(windowed);
  std::ofstream(folder / "local" / "state" / "server_config.json")
      << "{\"host\":\"127.0.0.1\",\"port\":" << port << "}";
  const std::filesystem::path items = folder / "items.json";
  engine::testing::Process game(TOVRIN_GAME_PROGRAM, {}, folder,
                                {{"DISPLAY", display.name()},
                                 {"TOVRIN_TEST_UI_ITEMS", items.string()},
                                 {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                 {"SDL_AUDIODRIVER", "dummy"},
                                 {"TOVRIN_TEST_UNPACED", "1"},
                                 {"DBUS_SESSION_BUS_ADDRESS", testing::VirtualDisplay::kNoSessionBus},
                                 {"TOVRIN_LOG", "info"}});
  // Join the server from the main menu, as a player would.
  const auto join = testing::wait_for_item(items, "join-server", 60s);
  ASSERT_TRUE(join.has_value()) << game.output();
  ASSERT_TRUE(testing::click(display.name(), "Tovrin", join->x + join->w / 2, join->y + join->h / 2));
  ASSERT_TRUE(game.read_until_contains("Adding keybindings to player entity", 60s))
      << game.output() << "\n--- server ---\n" << server.output();

  ASSERT_TRUE(testing::hold_key(display.name(), "Tovrin", "d", 2000ms));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(testing::close_window(display.name(), "Tovrin"));
  EXPECT_EQ(game.wait_for_exit(30s), 0) << game.output();
  server.signal(SIGINT);
  EXPECT_EQ(server.wait_for_exit(30s), 130) << server.output();

  rocksdb::Options options;
  auto db = rocksdb_client::RocksDB::open_cf(options, db_path, {"players", "chat"});
  ASSERT_TRUE(db) << db.error().text();
  auto record = db->get_cf<Player>("players", "1@steam");
  ASSERT_TRUE(record) << record.error().text() << "\n" << server.output();
  const Player fresh = Player::create(shared::models::player::Attributes::all(20));
  // How far depends on how well a busy machine keeps the server's pace (47 units in a loaded CI run,
  // 300 on a quiet one; the walking speed itself is the simulation's tests' to pin): right, and more
  // than a step or two.
  EXPECT_GT(record->position[0] - fresh.position[0], 10) << "from x " << fresh.position[0] << " to x "
                                                           << record->position[0];
  EXPECT_EQ(record->position[1], fresh.position[1]);
}

}  // namespace
}  // namespace game
