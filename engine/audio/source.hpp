#pragma once
// AudioSource: a sound file decoded into 16-bit samples, the asset that sound entities name.
//
//   Handle<AudioSource> h = server.load<AudioSource>("player/sounds/swing.wav");
//
// WAV (PCM of 8, 16, 24 or 32 bits, or 32-bit float, plain or "extensible") and Ogg Vorbis files
// are read, mono or stereo, at any sample rate; the playback converts to its own rate and layout.
// The samples sit behind a shared pointer, so copies of a source are cheap and a playing sound
// keeps its samples even when the asset is freed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/expected.hpp"
#include "engine/time/duration.hpp"

namespace engine::audio {

struct AudioSource {
  uint32_t sample_rate = 44100;
  uint16_t channels = 1;  // 1 (mono) or 2 (stereo, left first)
  std::shared_ptr<const std::vector<int16_t>> samples = std::make_shared<const std::vector<int16_t>>();

  // Sample frames (one sample per channel each).
  std::size_t frames() const { return channels == 0 ? 0 : samples->size() / channels; }
  // How long the source plays at speed 1.
  Duration duration() const;
};

struct DecodeError {
  std::string message;
};

// The longest source either decoder accepts: 20 minutes at 48 kHz.
inline constexpr std::size_t kMaxFrames = std::size_t{48000} * 60 * 20;

Expected<AudioSource, DecodeError> decode_wav(std::string_view bytes);
Expected<AudioSource, DecodeError> decode_ogg(std::string_view bytes);

}  // namespace engine::audio
