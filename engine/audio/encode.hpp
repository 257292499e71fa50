#pragma once
// Writing sound files: 16-bit PCM WAV, and Ogg Vorbis through libvorbis. The sound generator
// writes the game's sounds and music with these; tests make their fixtures with them.

#include <cstdint>
#include <string>
#include <vector>

namespace engine::audio {

// A 16-bit PCM WAV file of interleaved samples.
std::string encode_wav(uint32_t sample_rate, uint16_t channels, const std::vector<int16_t>& samples);

// An Ogg Vorbis file of interleaved samples at a variable bit rate of the given quality (−0.1 to
// 1). The stream's serial number is given, so the same samples give the same bytes every time.
std::string encode_ogg(uint32_t sample_rate, uint16_t channels, const std::vector<int16_t>& samples, float quality,
                       int serial);

}  // namespace engine::audio
