#pragma once
// Sound entities, their sinks, the listener and the output's global settings.
//
//   commands.spawn(AudioPlayer{server.load<AudioSource>("music/menu_theme.ogg")},
//                  PlaybackSettings::loop().with_volume(0.6f), MusicPlayer{});
//   commands.spawn(AudioPlayer{hit}, PlaybackSettings::once().with_spatial(true),
//                  Transform::from_xyz(x, y, 0.0f));
//
// The audio plugin starts an entity that has AudioPlayer and PlaybackSettings once its source has
// loaded, and then gives it an AudioSink, the handle on the playing sound. An entity whose source
// has not loaded (or failed to) has no sink. A positional sound is heard through the one entity
// with SpatialListener; its gains are recomputed every frame from where the two stand.
//
// Dropping a sink (despawning its entity, or removing the component) stops its sound: no channel
// is left playing for an entity that is gone.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "engine/asset/handle.hpp"
#include "engine/audio/backend.hpp"
#include "engine/audio/source.hpp"
#include "engine/math/vec.hpp"

namespace engine::audio {

// The sound an entity plays.
struct AudioPlayer {
  asset::Handle<AudioSource> source;
};

enum class PlaybackMode : uint8_t {
  Once,  // plays to its end; the entity (and its silent sink) stays
  Loop,  // starts again at its end, forever
};

struct PlaybackSettings {
  PlaybackMode mode = PlaybackMode::Once;
  float volume = 1.0f;  // linear amplitude; above 1 is allowed, below 0 is silent
  float speed = 1.0f;
  bool paused = false;
  bool spatial = false;                     // heard from the entity's position through the listener
  std::optional<Vec3> spatial_scale;        // the output's default scale when absent

  static constexpr PlaybackSettings once() { return {}; }
  static constexpr PlaybackSettings loop() {
    PlaybackSettings s;
    s.mode = PlaybackMode::Loop;
    return s;
  }
  constexpr PlaybackSettings with_volume(float v) const {
    PlaybackSettings s = *this;
    s.volume = v;
    return s;
  }
  constexpr PlaybackSettings with_speed(float v) const {
    PlaybackSettings s = *this;
    s.speed = v;
    return s;
  }
  constexpr PlaybackSettings with_spatial(bool v) const {
    PlaybackSettings s = *this;
    s.spatial = v;
    return s;
  }
};

namespace detail {
// Shared by all copies of one sink; the last copy to go stops the voice.
struct SinkState {
  SinkState(std::shared_ptr<AudioBackend> backend, VoiceId voice, float volume, bool paused)
      : backend(std::move(backend)), voice(voice), volume(volume), paused(paused) {}
  ~SinkState() {
    if (backend) backend->stop(voice);
  }
  SinkState(const SinkState&) = delete;
  SinkState& operator=(const SinkState&) = delete;

  std::shared_ptr<AudioBackend> backend;
  VoiceId voice;
  std::atomic<float> volume;
  std::atomic<bool> paused;
  std::atomic<bool> stopped{false};
};
}  // namespace detail

// The handle on a playing sound, given by the audio plugin once the sound has started.
class AudioSink {
 public:
  AudioSink(std::shared_ptr<AudioBackend> backend, VoiceId voice, float volume, bool paused)
      : state_(std::make_shared<detail::SinkState>(std::move(backend), voice, volume, paused)) {}

  // Stops the sound at once; it does not start again.
  void stop() const {
    state_->stopped = true;
    state_->backend->stop(state_->voice);
  }
  // The sound's own volume; the ears' gains follow from the next frame on.
  void set_volume(float volume) const { state_->volume = volume; }
  float volume() const { return state_->volume; }
  void pause() const { set_paused(true); }
  void play() const { set_paused(false); }
  bool is_paused() const { return state_->paused; }
  // The sounds queued on the sink: 1 while the sound plays (or is paused), 0 once it has ended
  // or was stopped.
  std::size_t len() const { return !state_->stopped && state_->backend->active(state_->voice) ? 1 : 0; }
  bool empty() const { return len() == 0; }

  VoiceId voice() const { return state_->voice; }

 private:
  void set_paused(bool paused) const {
    state_->paused = paused;
    state_->backend->set_paused(state_->voice, paused);
  }

  std::shared_ptr<detail::SinkState> state_;
};

// The listener of positional sounds: its two ears, as offsets from its entity in that entity's
// frame (turned and scaled with it).
struct SpatialListener {
  Vec3 left_ear{-1.0f, 0.0f, 0.0f};
  Vec3 right_ear{1.0f, 0.0f, 0.0f};

  // Ears `gap` world units apart on the x axis.
  static constexpr SpatialListener with_gap(float gap) { return {{-gap / 2, 0.0f, 0.0f}, {gap / 2, 0.0f, 0.0f}}; }
};

// Applied to every sound on top of its own volume.
struct GlobalVolume {
  float volume = 1.0f;
};

// What positions are multiplied by before panning and distance attenuation, unless a sound has
// its own scale.
struct DefaultSpatialScale {
  Vec3 scale = Vec3::splat(1.0f);
};

// The output every sound plays on (resource).
struct AudioOutput {
  std::shared_ptr<AudioBackend> backend;
};

}  // namespace engine::audio
