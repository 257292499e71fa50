#pragma once
// The client's audio in a small app for tests: the audio plugins on the recording output, sound
// files in a temporary asset folder, the app's states and the spell and melee events, and one
// clock the test moves for the app's monotonic instant, its frame time and the output.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/state/app_state.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/audio/encode.hpp"
#include "engine/audio/null_backend.hpp"
#include "engine/audio/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "game/audio/audio.hpp"

namespace game::audio::testing {

namespace fs = std::filesystem;

// A sound of the given length, as WAV.
inline std::string wav_of(double seconds) {
  std::vector<int16_t> samples(static_cast<std::size_t>(seconds * 44100));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 7919) % 2000 - 1000);
  return engine::audio::encode_wav(44100, 1, samples);
}

class AudioApp {
 public:
  // Every file the client's audio names, unless left out.
  explicit AudioApp(const std::vector<std::string>& left_out = {}) {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() / ("game_audio_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::vector<std::pair<std::string, std::string>> files;
    const std::vector<int16_t> music(44100 * 2, 100);
    files.emplace_back("music/menu_theme.ogg", engine::audio::encode_ogg(44100, 1, music, 0.1f, 1));
    files.emplace_back("music/game_theme.ogg", engine::audio::encode_ogg(44100, 1, music, 0.1f, 2));
    for (const char* spell : {"fireball", "frostbolt", "mend"}) {
      for (const char* sound : {"cast.wav", "move.wav", "hit.wav"}) {
        files.emplace_back(std::string("spells/") + spell + "/" + sound, wav_of(1.0));
      }
    }
    for (const char* sound : {"swing.wav", "swing2.wav", "hit.wav", "critical.wav", "dashing.wav", "meditating.wav"}) {
      files.emplace_back(std::string("player/sounds/") + sound, wav_of(sound == std::string("meditating.wav") ? 4.0 : 1.0));
    }
    for (const auto& [path, bytes] : files) {
      if (std::find(left_out.begin(), left_out.end(), path) != left_out.end()) continue;
      fs::create_directories((root_ / path).parent_path());
      std::ofstream(root_ / path, std::ios::binary) << bytes;
    }

    using mechanics_core::state::AppState;
    app.insert_resource(engine::Clocks{.monotonic = [this] { return now; }});
    app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(100)));
    app.add_plugins(engine::task::TaskPoolPlugin{}, engine::asset::AssetPlugin{root_, true}, engine::StatesPlugin{});
    app.insert_state(AppState::Splash);
    app.add_event<mechanics_core::spell::SpellCastingEvent>();
    app.add_event<mechanics_core::spell::SpellMovingEvent>();
    app.add_event<mechanics_core::spell::SpellCollisionEvent>();
    app.add_event<mechanics_core::common::MeleeSwingEvent>();
    app.add_event<mechanics_core::spell::MeleeCollisionEvent>();
    mechanics_core::spell::SpellDefinitions definitions;
    for (const char* name : {"Fireball", "Frostbolt", "Mend"}) {
      mechanics_core::spell::SpellDefinition d;
      d.id = static_cast<uint32_t>(definitions.list.size());
      d.name = name;
      definitions.list.push_back(d);
    }
    app.insert_resource(std::move(definitions));
    app.add_plugins(engine::audio::AudioPlugin{.global_volume = 1.0f,
                                               .default_spatial_scale = {1.0f / 150.0f, 1.0f / 150.0f, 0.0f},
                                               .backend = output},
                    Plugin{});
    app.update();  // start-up: the music tracks are requested
  }
  ~AudioApp() { fs::remove_all(root_); }
  AudioApp(const AudioApp&) = delete;
  AudioApp& operator=(const AudioApp&) = delete;

  engine::World& world() { return app.world(); }

  // Moves the clock on by `d` and runs one frame (of 100 ms game time).
  void step(engine::Duration d = engine::Duration::from_millis(100)) {
    now += d;
    app.update();
  }
  void enter(mechanics_core::state::AppState state) {
    world().resource_mut<engine::NextState<mechanics_core::state::AppState>>()->set(state);
    step();
  }

  // The samples of the file at `path` as loaded, while something holds it (the voices share them).
  std::shared_ptr<const std::vector<int16_t>> source_of(const std::string& path) {
    const auto& assets = world().resource<engine::asset::AssetServer>();
    auto handle = assets.load<engine::audio::AudioSource>(path);
    const auto* source = world().resource<engine::asset::Assets<engine::audio::AudioSource>>().get(handle);
    return source ? source->samples : nullptr;
  }

  engine::Duration now = engine::Duration::from_secs(100);
  std::shared_ptr<engine::audio::NullBackend> output =
      std::make_shared<engine::audio::NullBackend>([this] { return now; });
  engine::App app;

 private:
  fs::path root_;
};

}  // namespace game::audio::testing
