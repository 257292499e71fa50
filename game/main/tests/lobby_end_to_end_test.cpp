// Two friends play together, end to end: the real server on 127.0.0.1 with development admission,
// the matchmaking backend's stand-in (the mock_backend program), and two games, each under a
// virtual display of its own with its own state folder, whose Steam stand-ins share a lobby hub in
// a folder. Ana creates a lobby and invites Bo; Bo's invitation is accepted and he enters; Ana
// presses PLAY!; the backend places the lobby in a match on the server; both games connect and
// the server starts the match. Pictures of both lobby screens are written to the build folder.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "engine/gui/gui.hpp"
#include "engine/json/reader.hpp"
#include "engine/testing/process.hpp"
#include "engine/yaml/yaml.hpp"
#include "game/main/screen_capture.hpp"
#include "game/main/tests/ui_items.hpp"
#include "game/main/tests/virtual_display.hpp"
#include "game/main/tests/x11_window.hpp"
#include "game/settings/settings.hpp"

namespace game {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAna = "76561198000000001";
constexpr const char* kBo = "76561198000000002";

struct Folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("lobby-e2e-" + std::to_string(::getpid()));
  Folder() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

// One player's game: its folder with the content listings and its settings, its display.
struct Player {
  std::string name;
  std::filesystem::path folder;
  std::filesystem::path items;
  testing::VirtualDisplay display;
  std::optional<engine::testing::Process> game;

  Player(std::string persona, const std::filesystem::path& root, const std::string& api_url)
      : name(std::move(persona)), folder(root / name), items(root / name / "items.json") {
    std::filesystem::create_directories(folder / "local" / "state");
    std::filesystem::create_directory_symlink(std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", folder / "assets");
    settings::Settings s = settings::Settings::defaults();
    s.video.display_mode = settings::DisplayMode::Windowed;
    s.video.resolution = {1280.0f, 720.0f};
    s.backend.api_url = api_url;
    std::ofstream(folder / "local" / "state" / "settings.yaml") << engine::yaml::to_string(s);
  }
  void start(const std::string& id, const std::string& friends, const std::filesystem::path& hub) {
    game.emplace(TOVRIN_GAME_PROGRAM, std::vector<std::string>{}, folder,
                 std::map<std::string, std::optional<std::string>>{
                     {"DISPLAY", display.name()},
                     {"TOVRIN_TEST_UI_ITEMS", items.string()},
                     {"TOVRIN_STEAM_PERSONA", name},
                     {"TOVRIN_STEAM_ID", id},
                     {"TOVRIN_STEAM_HUB", hub.string()},
                     {"TOVRIN_STEAM_FRIENDS", friends},
                     {"LIBGL_ALWAYS_SOFTWARE", "1"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"DBUS_SESSION_BUS_ADDRESS", testing::VirtualDisplay::kNoSessionBus},
                     {"TOVRIN_LOG", "info"}});
  }
  bool click(std::string_view item) {
    auto found = testing::wait_for_item(items, item, 60s);
    return found && testing::click(display.name(), "Tovrin", found->x + found->w / 2, found->y + found->h / 2);
  }
  bool logs(const std::string& text, std::chrono::seconds limit = 60s) { return game->read_until_contains(text, limit); }
  // The window as it is now; the picture is written while the test goes on.
  std::future<bool> picture(const std::string& file) {
    auto pixels = testing::window_pixels(display.name(), "Tovrin");
    if (!pixels) return std::async(std::launch::deferred, [] { return false; });
    const std::filesystem::path out = std::filesystem::path(TOVRIN_TEST_OUTPUT_DIR) / file;
    std::filesystem::create_directories(out.parent_path());
    Image image{static_cast<uint32_t>(pixels->width), static_cast<uint32_t>(pixels->height), std::move(pixels->rgba)};
    return std::async(std::launch::async, [image = std::move(image), out] { return write_png(image, out); });
  }
};

TEST(LobbyEndToEnd, TwoFriendsFormALobbyQueueAndBothJoinTheMatch) {
  Folder root;
  const uint16_t port = engine::testing::free_udp_port();
  engine::testing::Process server(TOVRIN_SERVER_PROGRAM,
                                  {"start", "--local", "--dev-admission", "--bind-address", "127.0.0.1", "--port",
                                   std::to_string(port), "--db-path", (root.path / "db").string()},
                                  TOVRIN_SOURCE_DIR,
                                  {{"STEAM_WEB_API_KEY", ""}, {"TEAM_A", std::nullopt}, {"TEAM_B", std::nullopt},
                                   {"TOVRIN_LOG", "info"}});
  engine::testing::Process backend(TOVRIN_MOCK_BACKEND_PROGRAM,
                                   {"--port", "0", "--server-port", std::to_string(port), "--steps", "searching,ready"},
                                   root.path, {});
  ASSERT_TRUE(backend.read_until_contains("listening on http://127.0.0.1:", 30s)) << backend.output();
  backend.read_until([](const std::string& out) { return out.find('\n', out.find("listening on")) != std::string::npos; },
                     5s);
  const std::string listening = backend.output().substr(backend.output().find("http://127.0.0.1:"));
  const std::string api_url = listening.substr(0, listening.find('\n'));

  const std::filesystem::path hub = root.path / "hub";
  Player ana("Ana", root.path, api_url);
  Player bo("Bo", root.path, api_url);
  ASSERT_TRUE(ana.display.ok() && bo.display.ok()) << "Xvfb did not start";
  ana.start(kAna, kBo, hub);
  bo.start(kBo, "", hub);

  // Ana creates the lobby and invites her friends; Bo accepts at once and enters.
  ASSERT_TRUE(ana.click("start-lobby")) << ana.game->output();
  ASSERT_TRUE(ana.logs("Setting lobby ID from creation result")) << ana.game->output();
  ASSERT_TRUE(bo.logs("MenuState changed: MainMenu")) << bo.game->output();
  ASSERT_TRUE(ana.click("invite-friends")) << ana.game->output();
  ASSERT_TRUE(bo.logs("📩 Auto-joining lobby from friend: Ana")) << bo.game->output();
  ASSERT_TRUE(bo.logs("✅ Successfully joined lobby")) << bo.game->output();
  ASSERT_TRUE(ana.logs("✅ Lobby has 2 members")) << ana.game->output();
  ASSERT_TRUE(bo.logs("MenuState changed: Lobby")) << bo.game->output();
  std::this_thread::sleep_for(1s);  // a few frames for both screens to show both members
  std::future<bool> pictures[] = {ana.picture("lobby-end-to-end/ana-host.png"),
                                  bo.picture("lobby-end-to-end/bo-member.png")};

  // Ana queues the lobby: the backend finds the match, both games connect to its server.
  ASSERT_TRUE(server.read_until_contains("Server state changed: Connected", 60s)) << server.output();
  ASSERT_TRUE(ana.click("play")) << ana.game->output();
  ASSERT_TRUE(ana.logs("🚀 Host starting matchmaking with mode: Matchmaking")) << ana.game->output();
  const std::string connecting = "🚀 Server ready! Connecting to 127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(ana.logs(connecting)) << ana.game->output() << "\n--- backend ---\n" << backend.output();
  ASSERT_TRUE(bo.logs(connecting)) << bo.game->output();
  ASSERT_TRUE(server.read_until_contains("Minimum players reached (no teams mode) - Moving to Ready phase", 60s))
      << server.output() << "\n--- Ana ---\n" << ana.game->output() << "\n--- Bo ---\n" << bo.game->output();
  for (Player* p : {&ana, &bo}) EXPECT_TRUE(p->logs("Client received game state: Ready", 30s)) << p->game->output();

  EXPECT_TRUE(backend.read_until_contains("POST /matchmaking/join -> 200", 5s)) << backend.output();
  for (Player* p : {&ana, &bo}) EXPECT_TRUE(testing::close_window(p->display.name(), "Tovrin"));
  for (Player* p : {&ana, &bo}) EXPECT_EQ(p->game->wait_for_exit(30s), 0) << p->game->output();
  for (auto& written : pictures) EXPECT_TRUE(written.get()) << "a picture of a lobby screen was not written";
  server.signal(SIGINT);
  EXPECT_EQ(server.wait_for_exit(30s), 130) << server.output();
  backend.signal(SIGINT);
  EXPECT_EQ(backend.wait_for_exit(10s), 0);
}

}  // namespace
}  // namespace game
