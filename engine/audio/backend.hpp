#pragma once
// The audio output: where sound entities are played. AudioPlugin keeps one, shared, as the
// resource AudioOutput; sinks hold it too, so it lives as long as any sound it plays.
//
// Two outputs exist: the platform's (SDL2_mixer, sdl_backend.hpp) and a recording one that plays
// nothing (null_backend.hpp), for tests and for machines without an audio device.
//
// Every call comes from the thread that runs the app's systems (or drops a sink); the output
// itself may mix on a thread of its own.

#include <cstdint>
#include <memory>

#include "engine/audio/gain.hpp"
#include "engine/audio/source.hpp"

namespace engine::audio {

// One playing sound of an output; 0 names none. Never reused by the output that gave it.
using VoiceId = uint64_t;

struct VoiceStart {
  AudioSource source;
  bool looped = false;
  float speed = 1.0f;  // playback rate; 2 plays twice as fast and an octave higher
  bool paused = false;
  StereoGain gain;  // the ears' gains, volumes included
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Starts a sound; 0 when it cannot (no free channel, an empty source, a speed that is not
  // positive).
  virtual VoiceId play(const VoiceStart& start) = 0;
  // Stops it at once; a voice that has ended or was stopped is left alone.
  virtual void stop(VoiceId voice) = 0;
  virtual void set_gain(VoiceId voice, StereoGain gain) = 0;
  virtual void set_paused(VoiceId voice, bool paused) = 0;
  // Still playing (or paused): not stopped, and a sound played once has not reached its end.
  virtual bool active(VoiceId voice) const = 0;
};

}  // namespace engine::audio
