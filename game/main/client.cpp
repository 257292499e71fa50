/*
 * Starts the client: main gathers the command line, the settings and a Steam client into a
 * ClientStart, and build_client turns that into the app's resources and plugins before the frame
 * loop runs. If one of those three steps fails, main returns before any plugin is added. The
 * window and the frame limiter both come from the video settings loaded by main, and
 * debug_state_changes then runs in the loop to log state transitions.
 */
#include "game/main/client.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/game/plugin.hpp"
#include "core/network/plugin.hpp"
#include "core/util/paths.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/audio/plugin.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/frame_pace/frame_pace.hpp"
#include "engine/log/log.hpp"
#include "engine/render/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "engine/window/window.hpp"
#include "game/audio/audio.hpp"
#include "game/diagnostics/diagnostics.hpp"
#include "game/input/mouse.hpp"
#include "game/input/plugin.hpp"
#include "game/lobby/plugin.hpp"
#include "game/locales/plugin.hpp"
#include "game/network/plugin.hpp"
#include "game/render/plugin.hpp"
#include "game/settings/plugin.hpp"
#include "game/steam/callbacks.hpp"
#include "game/steam/plugin.hpp"

namespace game {
namespace {

inline constexpr engine::log::Logger logger{"game"};

// The client shows only errors unless TOVRIN_LOG names another filter ("info", "game=debug", ...).
void configure_logging() {
  const char* filter = std::getenv("TOVRIN_LOG");
  // An unset variable never reaches set_filter, and a filter that set_filter refuses falls back to
  // errors only.
  if (!filter || !engine::log::set_filter(filter)) engine::log::set_filter("error");
}

}  // namespace

void debug_state_changes(const engine::State<mechanics_core::state::AppState>& app,
                         const engine::State<ui::menu::MenuState>& menu, engine::Local<PreviousStates> previous) {
  // The remembered values begin as Splash and None, so an app starting in those states logs
  // nothing on its first frame. Each branch stores the new value, since otherwise the same change
  // would be logged again every frame. Two changes between runs show up as one.
  if (app.get() != previous->app) {
    logger.info("AppState changed: {}", engine::debug_string(app.get()));
    previous->app = app.get();
  }
  if (menu.get() != previous->menu) {
    logger.info("MenuState changed: {}", engine::debug_string(menu.get()));
    previous->menu = menu.get();
  }
}

engine::window::Window primary_window(const settings::VideoSettings& video) {
  engine::window::Window window;
  window.title = "Tovrin";
  window.name = "tovrin";
  // Every display mode other than Windowed ends up as borderless fullscreen.
  window.mode = video.display_mode == settings::DisplayMode::Windowed ? engine::window::WindowMode::Windowed
                                                                     : engine::window::WindowMode::BorderlessFullscreen;
  // The resolution pair holds the width first, then the height.
  window.resolution.set(static_cast<float>(engine::window::to_pixels(video.resolution.first)),
                        static_cast<float>(engine::window::to_pixels(video.resolution.second)));
  window.resolution.scale_factor_override.reset();
  window.present_mode = video.vsync ? engine::window::PresentMode::AutoVsync : engine::window::PresentMode::AutoNoVsync;
  window.focused = true;
  window.level = engine::window::WindowLevel::Normal;
  window.theme = engine::window::WindowTheme::Dark;
  return window;
}

// The start is taken by value and emptied piece by piece: cli and steam are moved into the app,
// while window_settings and assets_root are still read further down and must stay intact until
// then.
void build_client(engine::App& app, ClientStart start) {
  engine::frame_pace::Limiter limiter = start.window_settings.video.fps_limiter.to_limiter();
  app.insert_resource(std::move(start.cli));
  engine::Time<engine::Fixed> fixed;
  // 7,812,500 ns is exactly 1/128 s, so a frame at 60 per second (about 16.67 ms) spans two fixed
  // steps (15.625 ms) with roughly 1 ms left over.
  fixed.context_mut().timestep = engine::Duration::from_nanos(7'812'500);
  app.insert_resource(fixed);
  app.add_plugins(cli::CliPlugin{}, settings::SettingsPlugin{});
  app.add_plugins(steam::SteamIntegrationPlugin{std::move(start.steam)}, steam::SteamPlugin{});
  app.add_systems(engine::Startup, input::mouse::cursor_grab);
  // The spatial scale divides x and y by 150 and drops z: a sound 300 world units to the side is
  // heard from 2 units away, and sprite depth does not affect it.
  app.add_plugins(engine::task::TaskPoolPlugin{},
                  engine::asset::AssetPlugin{start.assets_root}, engine::StatesPlugin{},
                  engine::window::WindowPlugin{.primary_window = primary_window(start.window_settings.video)},
                  engine::render::Render2dPlugin{}, engine::frame_pace::FramePacePlugin{},
                  engine::audio::AudioPlugin{.global_volume = 1.0f,
                                             .default_spatial_scale = {1.0f / 150.0f, 1.0f / 150.0f, 0.0f},
                                             .backend = {}});
  app.insert_resource(engine::frame_pace::FramePaceSettings{limiter});
  app.add_plugins(lobby::LobbyPlugin{});
  app.add_plugins(locales::Plugin{});
  app.add_plugins(diagnostics::DiagnosticsPlugin{});
  app.add_plugins(network::Plugin{}, mechanics_core::network::Plugin{});
  app.add_plugins(input::InputsPlugin{});
  app.add_plugins(mechanics_core::GamePlugin{start.assets_root / "maps"}, render::RenderPlugin{});
  app.add_plugins(audio::Plugin{});  // the last of the client's plugins
  app.add_systems(engine::Update, debug_state_changes);
}

int main(int argc, char** argv) {
  configure_logging();
  engine::App app;
  // The window opens with the settings of the state folder the command line names (the same file
  // the settings plugin reads), so the command line comes first.
  auto parsed = cli::parse(argc, argv);
  if (!parsed) return parsed.error().status;
  // The state folder and the defaults are both derived from the parsed command line, so this has
  // to run before parsed is moved into ClientStart.
  auto loaded = settings::load_or_recreate_settings(settings::state_base(*parsed), settings::default_settings(*parsed),
                                                    {"Failed to load settings: {error}. Resetting to defaults.", std::nullopt});
  if (!loaded) {
    std::fprintf(stderr, "Failed to create default settings: %s\n", loaded.error().message.c_str());
    return 1;
  }
  // The lookup keeps an unset variable (nullopt) distinct from one set to an empty string.
  auto choice = steam::choose([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
  // A failed choice is wrapped in the result type of init, so the single check below reports both
  // kinds of failure.
  auto steam = choice ? steam::init(steam::kAppId, *choice) : engine::Expected<std::shared_ptr<steam::Client>, steam::InitError>(choice.error());
  if (!steam) {
    std::fprintf(stderr, "%s\n", steam.error().message.c_str());
    return 1;
  }
  build_client(app, ClientStart{loaded->get(), std::move(*parsed), std::move(*steam),
                                mechanics_core::util::get_assets_path()});
  // Test-only (off by default): tests that drive the real program run it without frame pacing.
  if (const char* unpaced = std::getenv(kUnpacedVariable); unpaced && *unpaced) {
    // Any non-empty value turns this on, "0" included.
    app.insert_resource(engine::frame_pace::Unpaced{});
  }
  (void)app.run();  // the program ends with status 0 whatever the exit carried
  return 0;
}

}  // namespace game
