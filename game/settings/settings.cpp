/*
 * Supplies the default settings, brings values read from disk into range and recovers from a
 * settings file that does not load. Reading goes through build_settings, so the clamping also
 * covers the file rebuilt by load_or_recreate_settings. Failures are returned as values, and the
 * recovery logs what happened to the old file on the way.
 */
#include "game/settings/settings.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/log/log.hpp"

namespace game::settings {
namespace {

inline constexpr engine::log::Logger logger{"game::settings"};

// Replaces the first "{error}", which is 7 characters long; a message without it comes back
// unchanged.
std::string with_error(std::string_view message, const std::string& error) {
  std::string out(message);
  std::size_t at = out.find("{error}");
  if (at != std::string::npos) out.replace(at, 7, error);
  return out;
}

}  // namespace

bindings::KeybindingsConfig bindings::KeybindingsConfig::defaults() {
  // The map sorts by key, so the file lists "ability" first whatever the order here.
  return {{{"move_up", "W"},
           {"move_down", "S"},
           {"move_left", "A"},
           {"move_right", "D"},
           {"dash", "Space"},
           {"meditate", "R"},
           {"melee", "MouseLeft"},
           {"block", "ShiftLeft"},
           {"ability", "MouseRight"},
           {"spell_1", "Q"},
           {"spell_2", "E"},
           {"spell_3", "C"},
           {"spell_4", "X"},
           {"slot_1", "1"},
           {"slot_2", "2"},
           {"slot_3", "3"},
           {"slot_4", "4"}}};
}

Settings Settings::defaults() {
  // Audio, video and general already have their defaults from the member initializers.
  Settings s;
  s.backend.api_url = std::string(kDefaultApiUrl);
  s.keybindings = bindings::KeybindingsConfig::defaults();
  return s;
}

engine::frame_pace::Limiter FpsLimiter::to_limiter() const {
  using engine::frame_pace::Limiter;
  if (is<fps_limiter::VSync>()) return Limiter::automatic();
  if (is<fps_limiter::Unlimited>()) return Limiter::off();
  // Fixed is the one alternative left, so get_if cannot return null here.
  uint32_t fps = get_if<fps_limiter::Fixed>()->value;
  if (fps == 0) return Limiter::off();  // no finite frame duration: nothing to limit to
  // 60 frames per second give 16,666,666.67 ns, rounded to 16,666,667. Rates above 2,000,000,000
  // round to 0 ns, which is a manual limiter of zero length and not "off".
  double nanos = std::round(1.0 / static_cast<double>(fps) * 1e9);
  return Limiter::manual(engine::Duration::from_nanos(static_cast<uint64_t>(nanos)));
}

void clamp_read_values(Settings& settings) {
  const AudioConfig defaults;
  auto volume = [](float& value, float fallback) {
    // This has to come before the clamp: comparisons with NaN are false, so std::clamp would hand
    // it back.
    if (std::isnan(value)) value = fallback;
    value = std::clamp(value, 0.0f, 1.0f);
  };
  volume(settings.audio.master_volume, defaults.master_volume);
  volume(settings.audio.sfx_volume, defaults.sfx_volume);
  volume(settings.audio.music_volume, defaults.music_volume);
  // The other limiter kinds carry no number. A rate of 0 read from a file becomes 30 here, so it
  // does not reach to_limiter as "off".
  if (auto* fixed = settings.video.fps_limiter.get_if<fps_limiter::Fixed>()) {
    fixed->value = std::clamp(fixed->value, kMinCustomFps, kMaxCustomFps);
  }
}

engine::Expected<PersistedSettings, engine::persist::PersistError> build_settings(const std::filesystem::path& path,
                                                                                  Settings default_value) {
  auto built = PersistedSettings::build("game settings", engine::persist::Format::Yaml, path, std::move(default_value));
  if (built) clamp_read_values(built->value_in_memory());
  return built;
}

std::string SettingsError::to_string() const {
  return (kind == Kind::UrlParse ? "failed to parse url: " : "persistence error: ") + detail;
}

engine::Expected<PersistedSettings, engine::persist::PersistError> load_or_recreate_settings(
    const std::filesystem::path& base, Settings default_value, const RecreateMessages& messages) {
  std::filesystem::path path = base / "state" / "settings.yaml";
  // Passes a copy, since the second build needs the default again.
  auto first = build_settings(path, default_value);
  if (first) return first;
  logger.error("{}", with_error(messages.first_failure, first.error().message));
  // The unreadable file is kept beside the new one (replacing an older kept one), never deleted:
  // it may hold every setting the player made, one hand edit away from reading again.
  std::error_code exists_error;
  // The build can also fail with no file there, and then there is nothing to set aside. The
  // error_code overload keeps a failed check from throwing.
  if (std::filesystem::exists(path, exists_error)) {
    std::filesystem::path kept = path;
    kept += ".invalid";
    std::error_code ec;
    // A failed rename is not the end: the second build meets the same path again and its result
    // goes to the caller.
    std::filesystem::rename(path, kept, ec);
    if (ec) {
      logger.error("Failed to keep the unreadable settings file as {}: {}", kept.string(), ec.message());
    } else {
      logger.warn("Kept the unreadable settings file as {}", kept.string());
    }
  }
  auto second = build_settings(path, std::move(default_value));
  // Logged after the second build has succeeded, so the message cannot announce a file that was
  // not made.
  if (second && messages.recreated) logger.info("{}", *messages.recreated);
  return second;
}

}  // namespace game::settings
