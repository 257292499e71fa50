#pragma once
// NullBackend: an audio output that plays nothing and records what it was asked, for tests and
// for machines without an audio device.
//
//   auto output = std::make_shared<NullBackend>([&] { return now; });   // the test's clock
//   app.add_plugins(AudioPlugin{.backend = output});
//   ...
//   EXPECT_EQ(output->voices().size(), 1u);
//
// A sound played once ends when the clock has moved by its length at its speed (paused time
// included: the clock says nothing of pauses); a looped one plays until stopped.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/backend.hpp"
#include "engine/time/duration.hpp"

namespace engine::audio {

class NullBackend final : public AudioBackend {
 public:
  struct Voice {
    VoiceId id = 0;
    AudioSource source;
    bool looped = false;
    float speed = 1.0f;
    bool paused = false;
    StereoGain gain;               // the latest gains
    std::vector<StereoGain> gains;  // every gain it was given, the first at its start
    Duration started;
    bool stopped = false;
  };

  // `clock` tells the time that ends sounds played once; the steady clock by default.
  explicit NullBackend(std::function<Duration()> clock = {});

  VoiceId play(const VoiceStart& start) override;
  void stop(VoiceId voice) override;
  void set_gain(VoiceId voice, StereoGain gain) override;
  void set_paused(VoiceId voice, bool paused) override;
  bool active(VoiceId voice) const override;

  // Every voice it was asked to play, in order, with what happened to it since.
  std::vector<Voice> voices() const;
  std::optional<Voice> voice(VoiceId id) const;
  // The voices still active now.
  std::vector<Voice> active_voices() const;
  // The voices stopped by a call to stop(), in the order of those calls.
  std::vector<VoiceId> stops() const;

 private:
  bool active_locked(const Voice& v) const;

  std::function<Duration()> clock_;
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  std::vector<VoiceId> stops_;
};

}  // namespace engine::audio
