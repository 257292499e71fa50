#pragma once
// The client program: its entry function and the assembly of its app.
//
// Start-up, in order: the settings of local/state/settings.yaml are read for the window and the
// frame limiter (a file that does not load is deleted and rebuilt from the defaults); the command
// line is parsed (help, version and errors end the program here); the fixed step is 1/128 s; the
// command-line and settings plugins; Steam is initialised for application 480 (the program does
// not start without it) with its integration; the engine's plugins (tasks, assets, states, the
// window "Tovrin" from the video settings, the frame pacer set from the frame limiter); the game's
// plugins (the localisation, the simulation, then the presentation with the UI); the frame loop
// until the window closes. The program then ends with status 0.

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/window/window.hpp"
#include "game/cli/cli.hpp"
#include "game/settings/settings.hpp"
#include "game/steam/client.hpp"
#include "game/ui/menu/menu_state.hpp"
#include "core/state/app_state.hpp"

namespace game {

// The memory of debug_state_changes: the last screen and menu states it saw.
struct PreviousStates {
  mechanics_core::state::AppState app = mechanics_core::state::AppState::Splash;
  ui::menu::MenuState menu = ui::menu::MenuState::None;
};

// Each frame: logs every change of the screen state and of the menu state.
void debug_state_changes(const engine::State<mechanics_core::state::AppState>& app,
                         const engine::State<ui::menu::MenuState>& menu, engine::Local<PreviousStates> previous);

// What the entry point has read before the app is assembled.
struct ClientStart {
  settings::Settings window_settings;  // only the video settings are used: the window, the limiter
  cli::Cli cli;
  std::shared_ptr<steam::Client> steam;
  std::filesystem::path assets_root;  // where the assets are (get_assets_path() for the program)
};

// The primary window the video settings describe.
engine::window::Window primary_window(const settings::VideoSettings& video);

// Assembles the client app (steps 5 to 14 of the start-up).
void build_client(engine::App& app, ClientStart start);

// Test-only (off by default): with TOVRIN_TEST_UNPACED=1 in the environment the program never
// sleeps between frames, whatever the frame limiter says (the menu's 15 frames a second included),
// so that tests driving the real program are not slowed down.
inline constexpr const char* kUnpacedVariable = "TOVRIN_TEST_UNPACED";

// The entry function: returns the process status.
int main(int argc, char** argv);

}  // namespace game
