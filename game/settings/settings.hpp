#pragma once
// The client's settings: one record kept in local/state/settings.yaml (below the base folder of
// the command line's `state` option), read strictly, rewritten whole by the settings screen.
//
//   backend:      where the matchmaking backend is
//   keybindings:  keyboard and mouse bindings of the player actions
//   audio:        volumes
//   video:        window mode and size, frame limiter, vertical sync
//   general:      interface language

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/frame_pace/frame_pace.hpp"
#include "engine/persist/persist.hpp"
#include "engine/reflect/reflect.hpp"
#include "game/settings/bindings.hpp"

namespace engine::input {
template <class A>
class InputMap;
}
namespace game::input::mapping {
struct PlayerAction;
}

namespace game::settings {

using engine::reflect::field;

struct BackendConfig {
  std::string api_url;
  static constexpr std::string_view type_name = "BackendConfig";
  static constexpr auto fields() { return std::tuple{field("api_url", &BackendConfig::api_url)}; }
  bool operator==(const BackendConfig&) const = default;
};

struct AudioConfig {
  float master_volume = 1.0f;
  float sfx_volume = 0.8f;
  float music_volume = 0.6f;
  static constexpr std::string_view type_name = "AudioConfig";
  static constexpr auto fields() {
    return std::tuple{field("master_volume", &AudioConfig::master_volume), field("sfx_volume", &AudioConfig::sfx_volume),
                      field("music_volume", &AudioConfig::music_volume)};
  }
  bool operator==(const AudioConfig&) const = default;
};

enum class DisplayMode : uint8_t { Windowed, Fullscreen };
constexpr auto describe(DisplayMode) {
  return engine::reflect::enumeration<DisplayMode>("DisplayMode",
                                                   {{"Windowed", DisplayMode::Windowed}, {"Fullscreen", DisplayMode::Fullscreen}});
}

namespace fps_limiter {
using VSync = engine::reflect::Unit<"VSync">;
using Fixed = engine::reflect::Newtype<"Fixed", uint32_t>;  // frames per second
using Unlimited = engine::reflect::Unit<"Unlimited">;
}  // namespace fps_limiter

struct FpsLimiter : engine::reflect::Enum<fps_limiter::VSync, fps_limiter::Fixed, fps_limiter::Unlimited> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "FpsLimiter";

  // The frame pacer's limiter: VSync paces to the display, Fixed(n) aims at 1/n s per frame
  // (rounded to the nearest nanosecond; 0 frames per second does not limit), Unlimited is off.
  engine::frame_pace::Limiter to_limiter() const;
};

struct VideoSettings {
  std::pair<float, float> resolution{1366.0f, 768.0f};
  DisplayMode display_mode = DisplayMode::Fullscreen;
  FpsLimiter fps_limiter = fps_limiter::VSync{};
  bool vsync = true;
  static constexpr std::string_view type_name = "VideoSettings";
  static constexpr auto fields() {
    return std::tuple{field("resolution", &VideoSettings::resolution), field("display_mode", &VideoSettings::display_mode),
                      field("fps_limiter", &VideoSettings::fps_limiter), field("vsync", &VideoSettings::vsync)};
  }
  // Float comparison: a NaN in the resolution never equals anything.
  bool operator==(const VideoSettings&) const = default;
};

struct GeneralSettings {
  std::string language = "en-US";
  static constexpr std::string_view type_name = "GeneralSettings";
  static constexpr auto fields() { return std::tuple{field("language", &GeneralSettings::language)}; }
  bool operator==(const GeneralSettings&) const = default;
};

struct Settings {
  BackendConfig backend;
  bindings::KeybindingsConfig keybindings;
  AudioConfig audio;
  VideoSettings video;
  GeneralSettings general;

  static Settings defaults();

  // The input map of the player's actions from the key bindings, with the fixed gamepad
  // bindings after them (built with the input feature, game/input/keybindings.cpp).
  engine::input::InputMap<input::mapping::PlayerAction> create_input_map() const;

  static constexpr std::string_view type_name = "Settings";
  static constexpr auto fields() {
    return std::tuple{field("backend", &Settings::backend), field("keybindings", &Settings::keybindings),
                      field("audio", &Settings::audio), field("video", &Settings::video),
                      field("general", &Settings::general)};
  }
  bool operator==(const Settings&) const = default;
};

// The matchmaking backend that Settings::defaults() names, and the one of local development.
inline constexpr std::string_view kDefaultApiUrl = "https://api.tovrin.gg";
inline constexpr std::string_view kLocalApiUrl = "http://127.0.0.1:8000";

// The persisted settings resource: the record and its file.
using PersistedSettings = engine::persist::Persisted<Settings>;

struct SettingsError {
  enum class Kind : uint8_t { UrlParse, Persistence };
  Kind kind;
  std::string detail;
  std::string to_string() const;  // "failed to parse url: ...", "persistence error: ..."
};

// The custom frame rates the settings allow.
inline constexpr uint32_t kMinCustomFps = 30;
inline constexpr uint32_t kMaxCustomFps = 300;

// Values read from a file brought into their ranges: a fixed frame rate to 30..300 frames per
// second, each volume to 0..1 (a volume that is not a number takes its default).
void clamp_read_values(Settings& settings);

// base/state/settings.yaml as PersistedSettings::build reads or creates it, with the values read
// clamped in memory (the file keeps what it says until the next save).
engine::Expected<PersistedSettings, engine::persist::PersistError> build_settings(const std::filesystem::path& path,
                                                                                  Settings default_value);

// What a caller of load_or_recreate_settings logs: the first failure (with "{error}" replaced by
// the error's text) and, optionally, the success of the rebuild.
struct RecreateMessages {
  std::string_view first_failure;
  std::optional<std::string_view> recreated;
};

// base/state/settings.yaml: loads it; a file that does not load is logged, kept as
// "settings.yaml.invalid" beside it (replacing an older one) and rebuilt from the default. The
// second failure (also when the file could not be moved aside) is returned for the caller to stop with.
engine::Expected<PersistedSettings, engine::persist::PersistError> load_or_recreate_settings(
    const std::filesystem::path& base, Settings default_value, const RecreateMessages& messages);

}  // namespace game::settings
