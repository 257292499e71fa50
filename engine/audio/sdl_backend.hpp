#pragma once
// The platform's audio output on SDL2_mixer: 44.1 kHz stereo mixed in 32-bit floats, one mixer
// channel per playing sound (32 at first, more as needed, at most 256).
//
// Each channel runs its sound through an effect of ours that applies the ears' gains, gliding
// from the previous gains to the new ones over one buffer (no clicks when a sound moves). The
// channels add up in floats, beyond full scale where loud sounds meet, and the whole mix then
// goes through the soft limit of gain.hpp, so nothing is clipped. Sources are converted once to
// the output's rate and layout (mono to both ears, other rates and speeds by linear
// interpolation) and shared by every sound that plays them.
//
// SDL picks the device as usual and converts to what it takes: SDL_AUDIODRIVER=dummy plays into
// nothing (CI), and SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE=<file> writes the raw output
// (32-bit floats, little-endian, interleaved stereo) to a file.

#include <memory>
#include <string>

#include "engine/audio/backend.hpp"
#include "engine/base/expected.hpp"

namespace engine::audio {

inline constexpr int kOutputRate = 44100;

// Opens the default audio device; one output at a time. The error names what failed.
Expected<std::shared_ptr<AudioBackend>, std::string> open_sdl_output();

}  // namespace engine::audio
