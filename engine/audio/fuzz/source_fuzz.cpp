// Fuzz target: the WAV and Ogg Vorbis decoders. The first byte picks the decoder; a decoded
// source is always whole frames of 1 or 2 channels within the length limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/audio/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace engine::audio;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto source = data[0] % 2 ? decode_ogg(bytes) : decode_wav(bytes);
  if (!source) return 0;
  if (source->channels != 1 && source->channels != 2) std::abort();
  if (source->samples->size() % source->channels != 0) std::abort();
  if (source->frames() > kMaxFrames || source->sample_rate == 0) std::abort();
  return 0;
}
