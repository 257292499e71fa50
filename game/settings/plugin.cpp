/*
 * Turns the command line into a settings resource before start-up, then carries changes of that
 * resource to the window, the frame pacer and the language request. Both update systems remember
 * in a Local what they applied last and return early while nothing differs. They store that memory
 * after the work is done, so an attempt that could not finish is made again next frame.
 */
#include "game/settings/plugin.hpp"

#include "engine/fmt/debug.hpp"
#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"

namespace game::settings {
namespace {

inline constexpr engine::log::Logger logger{"game::settings"};

}  // namespace

std::filesystem::path state_base(const cli::Cli& cli) {
  const cli::command::Client* client = cli.client();
  return client ? std::filesystem::path(client->state) : std::filesystem::path("local");
}

Settings default_settings(const cli::Cli& cli) {
  Settings defaults = Settings::defaults();
  // A command line without the client command has no local flag and keeps the default address.
  if (const cli::command::Client* client = cli.client(); client && client->local) {
    defaults.backend.api_url = std::string(kLocalApiUrl);
  }
  return defaults;
}

engine::Result initialize_settings(engine::Commands commands, engine::Res<cli::Cli> cli) {
  const std::filesystem::path base = state_base(*cli);
  std::error_code ec;
  // A failure here is logged but does not end the function; whether the file can be used is
  // decided by the build below.
  std::filesystem::create_directories(base / "state", ec);
  if (ec) logger.error("Failed to create settings directory: {}", ec.message());

  Settings defaults = default_settings(*cli);
  if (cli->client() && cli->client()->local) logger.info("Using local development settings");
  // The defaults are passed as a copy because the rebuild below may still need them.
  auto first_try = build_settings(base / "state" / "settings.yaml", defaults);
  if (first_try) {
    logger.info("Settings loaded successfully");
    logger.info("{}", engine::debug_string(*first_try));
    commands.insert_resource(std::move(*first_try));
    return {};
  }
  // Reads the file once more before setting it aside, and it is this second failure that gets
  // logged with its cause.
  auto rebuilt = load_or_recreate_settings(
      base, std::move(defaults),
      {"Failed to load settings, trying to create with defaults: {error}", "Created new settings file with defaults"});
  if (!rebuilt) {
    logger.error("CRITICAL: could not create settings resource: {}", rebuilt.error().message);
    return engine::Error{"Failed to initialize settings system"};
  }
  commands.insert_resource(std::move(*rebuilt));
  return {};
}

void apply_video_settings(engine::Res<PersistedSettings> settings, engine::Query<engine::window::Window&> windows,
                          engine::ResMut<engine::frame_pace::FramePaceSettings> pacer,
                          engine::Local<std::optional<VideoSettings>> applied) {
  const VideoSettings& video = settings->get().video;
  // Nothing has been applied on the first run, so the settings take effect even when they equal
  // the defaults.
  if (*applied && **applied == video) return;
  auto one = windows.single();
  // Without exactly one window, `applied` stays as it was and the next frame tries again.
  if (!one) return;
  engine::window::Window& window = one->get_mut();
  window.mode = video.display_mode == DisplayMode::Windowed ? engine::window::WindowMode::Windowed
                                                           : engine::window::WindowMode::BorderlessFullscreen;
  // The size is used in windowed mode alone, yet it is always part of the comparison: going from
  // 1366 to 1920 in fullscreen applies and logs again without resizing.
  if (video.display_mode == DisplayMode::Windowed) window.resolution.set(video.resolution.first, video.resolution.second);
  window.present_mode = video.vsync ? engine::window::PresentMode::AutoVsync : engine::window::PresentMode::AutoNoVsync;
  // The limiter and vsync are separate settings, so a fixed rate can be combined with either
  // present mode.
  pacer->limiter = video.fps_limiter.to_limiter();
  *applied = video;
  logger.info("Applied video settings: {}x{} ({}), VSync: {}, FPS: {}", engine::display(video.resolution.first),
              engine::display(video.resolution.second), engine::debug_string(video.display_mode), video.vsync,
              engine::debug_string(video.fps_limiter));
}

void apply_general_settings(engine::Res<PersistedSettings> settings, engine::Res<engine::fluent::Localization>,
                            engine::ResMut<engine::fluent::LanguageRequest> request,
                            engine::Local<std::optional<GeneralSettings>> applied) {
  const GeneralSettings& general = settings->get().general;
  // Compares the language alone, so other general settings would not trigger a new request.
  if (*applied && (*applied)->language == general.language) return;
  auto language = engine::fluent::LanguageIdentifier::parse(general.language);
  if (!language) return;
  request->requested = std::move(*language);
  *applied = general;
  logger.info("Applied language settings: {}", general.language);
}

void SettingsPlugin::build(engine::App& app) {
  app.add_systems(engine::PreStartup, initialize_settings);
  // Both systems take the settings resource as a parameter, and it is missing when initialization
  // failed.
  app.add_systems(engine::Update, engine::group(apply_video_settings, apply_general_settings)
                                      .run_if(engine::resource_exists<PersistedSettings>()));
}

}  // namespace game::settings
