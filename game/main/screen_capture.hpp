#pragma once
// Running the client on a named screen and reading back what the window shows: the screenshot
// program, its sanity test and the menu benchmark share it.
//
// The client is assembled as the program does it, with a windowed, unpaced window, the local
// Steam stand-in and the saved language of the run, its stored state in a folder of its own; it
// enters the menu by itself, logs in and draws the screen there:
//
//   theme-demo        the theme demo panel alone (no menu screen)
//   menu-background   the main menu's animated background alone (no menu screen)
//   settings-general, settings-audio, settings-video, settings-keybinds, settings-advanced
//                     the settings screen on that tab (Keybinds waiting for a key for "dash",
//                     Advanced with its options shown)
//   main-menu         the main menu
//   main-menu-editor  the main menu with the server address being edited and an invalid port
//   connecting        the connecting screen, waiting for a server
//   disconnected      the main menu with the disconnected dialog after a lost connection
//   match-in-progress the main menu with the dialog of an unfinished match
//   lobby-host, lobby-finding, lobby-region-test, lobby-member-ready, lobby-error
//                     the lobby screen of three friends: the host's waiting, finding a match and
//                     testing the regions; a member's as the match server is ready; the host's
//                     after the backend refused the queue
//   match, character-sheet, tree-tops, combat, effects, creatures, busy-match
//                     staged scenes of a match (game/main/staged.hpp), entered from the menu
//   debug-overlay     a staged match with F1–F3 pressed over the meadow's walls and a chasing
//                     monster (game/main/debug_scene.hpp)

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/app.hpp"

namespace game {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
  std::array<uint8_t, 4> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

struct ScreenRun {
  std::string screen = "theme-demo";  // one of the screens above
  std::string language = "en-US";     // the saved interface language
  uint32_t width = 1280, height = 720;
  // The main menu background's time in seconds, instead of the time since the run started.
  std::optional<float> background_time;
  std::filesystem::path state_folder;  // the client's stored state
  std::filesystem::path assets_root;   // where the assets are
};

// The names of the screens the client can be shown on, in the order the screenshot program lists them.
inline constexpr std::array<std::string_view, 34> kScreens = {
    "theme-demo", "menu-background", "main-menu", "main-menu-editor", "connecting", "disconnected",
    "match-in-progress", "lobby-host", "lobby-finding", "lobby-region-test", "lobby-member-ready",
    "lobby-error", "settings-general", "settings-audio", "settings-video", "settings-keybinds",
    "settings-advanced", "match", "character-sheet", "tree-tops", "debug-overlay", "combat", "effects",
    "creatures", "busy-match", "hud", "hud-stats", "hud-spell-tooltip", "hud-buff-tooltip", "hud-item-tooltip",
    "hud-learn", "hud-chat", "hud-quick-menu", "hud-dead"};
bool is_known_screen(std::string_view screen);

// Assembles the client for a screen run (the window must be available: DISPLAY set).
void build_screen_app(engine::App& app, const ScreenRun& run);

// Runs frames until the screen has settled (menu entered, texts loaded, theme fonts in use) plus
// `extra`, then reads the window's back buffer; none when the window could not be made.
std::optional<Image> capture_screen(engine::App& app, int extra_frames = 3);

bool write_png(const Image& image, const std::filesystem::path& path);

}  // namespace game
