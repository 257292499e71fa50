/*
 * Turns the bytes of a WAV or Ogg Vorbis file into an AudioSource of interleaved 16-bit samples.
 * decode_wav walks the chunks of the file, remembers the format and converts the first data chunk
 * it meets; decode_ogg lets vorbisfile pull the bytes through callbacks over a Memory and collects
 * what it decodes. Both accept one or two channels, rates up to 384000 Hz and at most kMaxFrames
 * frames, and return a DecodeError that says what was wrong.
 */
#include "engine/audio/source.hpp"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fmt/format.h>

namespace engine::audio {

// Whole seconds and the rest are converted apart, so the product with a billion stays within 64
// bits: the rest is below the 32-bit rate. 66150 frames at 44100 Hz give 1 s and 22050 *
// 1'000'000'000 / 44100 = 500'000'000 ns.
Duration AudioSource::duration() const {
  if (sample_rate == 0) return Duration::zero();
  const uint64_t n = frames();
  return Duration::from_secs(n / sample_rate) + Duration::from_nanos((n % sample_rate) * 1'000'000'000 / sample_rate);
}

namespace {

// Reads four bytes, lowest first; the caller makes sure that they exist. Each goes through uint8_t
// because char may be signed, and a byte such as 0xAC would otherwise spread its sign over the
// higher bits.
uint32_t le32(std::string_view b, std::size_t at) {
  return uint32_t{static_cast<uint8_t>(b[at])} | uint32_t{static_cast<uint8_t>(b[at + 1])} << 8 |
         uint32_t{static_cast<uint8_t>(b[at + 2])} << 16 | uint32_t{static_cast<uint8_t>(b[at + 3])} << 24;
}
// The bytes 0x44 0xAC give 0xAC44, which is 44100.
uint16_t le16(std::string_view b, std::size_t at) {
  return static_cast<uint16_t>(uint16_t{static_cast<uint8_t>(b[at])} | uint16_t{static_cast<uint8_t>(b[at + 1])} << 8);
}

DecodeError wav_error(std::string_view what) { return DecodeError{fmt::format("not a readable WAV file: {}", what)}; }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

int16_t float_sample(float v) {
  if (!(v == v)) return 0;  // NaN
  // Clamped before the cast, since converting a float outside int's range is undefined. 1.0
  // becomes 32767, −1.0 becomes −32767, and 0.5 becomes 16383, cut toward zero.
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<int16_t>(std::clamp(static_cast<int>(v * 32767.0f), -32768, 32767));
}

}  // namespace

Expected<AudioSource, DecodeError> decode_wav(std::string_view b) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return wav_error("no RIFF/WAVE header");
  bool have_format = false;
  uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
  uint32_t rate = 0;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string_view id = b.substr(at, 4);
    const uint32_t size = le32(b, at + 4);
    const std::size_t body = at + 8;
    // The loop condition keeps body within the file, so this subtraction cannot wrap around.
    if (size > b.size() - body) {
      // A data chunk cut short (a writer that stopped early) keeps what is there.
      if (id != "data") return wav_error("a chunk runs past the end of the file");
    }
    const std::size_t length = std::min<std::size_t>(size, b.size() - body);
    if (id == "fmt ") {
      if (length < 16) return wav_error("the format chunk is too short");
      format = le16(b, body);
      channels = le16(b, body + 2);
      rate = le32(b, body + 4);
      block_align = le16(b, body + 12);
      bits = le16(b, body + 14);
      if (format == kFormatExtensible) {
        if (length < 40) return wav_error("the extensible format chunk is too short");
        format = le16(b, body + 24);  // the sub-format GUID starts with the plain format code
      }
      have_format = true;
    } else if (id == "data") {
      // The sample layout must be known by now, because the samples are converted as soon as their
      // chunk is met.
      if (!have_format) return wav_error("the data comes before the format");
      if (channels != 1 && channels != 2) return wav_error(fmt::format("{} channels (1 or 2 are played)", channels));
      if (rate == 0 || rate > 384000) return wav_error(fmt::format("sample rate {}", rate));
      const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool flt = format == kFormatFloat && bits == 32;
      if (!pcm && !flt) return wav_error(fmt::format("format {} with {} bits per sample", format, bits));
      const std::size_t width = bits / 8;
      // Also keeps the division below from dividing by zero: width and channels are at least 1
      // here, so a block_align of 0 fails.
      if (block_align != width * channels) return wav_error("the block size does not match the sample size");
      // Rounds down, dropping a frame that was cut off: 10 bytes of 16-bit stereo hold 2 frames of
      // 4 bytes, and the last 2 bytes are left out.
      const std::size_t frames = length / block_align;
      // Checked before the samples are allocated, so a huge file fails without a huge buffer.
      if (frames > kMaxFrames) return wav_error("longer than 20 minutes");
      std::vector<int16_t> out(frames * channels);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t p = body + i * width;
        if (flt) {
          out[i] = float_sample(std::bit_cast<float>(le32(b, p)));
        } else if (bits == 8) {
          // 8-bit WAV samples are unsigned around 128: 0 becomes −32768, 128 becomes 0 and 255
          // becomes 32512.
          out[i] = static_cast<int16_t>((static_cast<int>(static_cast<uint8_t>(b[p])) - 128) * 256);
        } else if (bits == 16) {
          out[i] = static_cast<int16_t>(le16(b, p));
        } else if (bits == 24) {
          out[i] = static_cast<int16_t>(le16(b, p + 1));  // the top two bytes
        } else {
          out[i] = static_cast<int16_t>(le16(b, p + 2));
        }
      }
      AudioSource source;
      source.sample_rate = rate;
      source.channels = channels;
      source.samples = std::make_shared<const std::vector<int16_t>>(std::move(out));
      return source;
    }
    if (size > b.size() - body) break;
    // A chunk of 5 bytes with its body at 20 is followed by one pad byte, so the next header is at
    // 26.
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  return wav_error(have_format ? "no data chunk" : "no format chunk");
}

namespace {

// The file in memory as vorbisfile reads it. at stays between 0 and bytes.size(), which the reads
// and seeks below rely on.
struct Memory {
  std::string_view bytes;
  std::size_t at = 0;
};

// Works like fread: copies whole items only and returns their number, 0 at the end of the bytes.
size_t read_memory(void* ptr, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  if (size == 0) return 0;
  const std::size_t want = std::min(count, (m->bytes.size() - m->at) / size);
  std::memcpy(ptr, m->bytes.data() + m->at, want * size);
  m->at += want * size;
  return want;
}

int seek_memory(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(source);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at)
                                                                  : static_cast<ogg_int64_t>(m->bytes.size());
  // With the offset limited to the size either way, the sum below cannot overflow. In 100 bytes,
  // −10 from the end leads to 90; a refused seek leaves the position as it was.
  if (offset > static_cast<ogg_int64_t>(m->bytes.size()) || offset < -static_cast<ogg_int64_t>(m->bytes.size())) return -1;
  const ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes.size())) return -1;
  m->at = static_cast<std::size_t>(to);
  return 0;
}

long tell_memory(void* source) { return static_cast<long>(static_cast<Memory*>(source)->at); }

DecodeError ogg_error(std::string_view what) { return DecodeError{fmt::format("not a readable Ogg Vorbis file: {}", what)}; }

}  // namespace

Expected<AudioSource, DecodeError> decode_ogg(std::string_view bytes) {
  Memory memory{bytes};
  OggVorbis_File file;
  // No close callback, since the bytes belong to the caller.
  const ov_callbacks callbacks{read_memory, seek_memory, nullptr, tell_memory};
  if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return ogg_error("no Vorbis stream");
  // Clears the decoder on every return below. It is declared after memory and file, so it runs
  // while both still exist.
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&file};

  const vorbis_info* info = ov_info(&file, -1);
  if (!info || (info->channels != 1 && info->channels != 2)) return ogg_error("1 or 2 channels are played");
  if (info->rate <= 0 || info->rate > 384000) return ogg_error("bad sample rate");
  const int channels = info->channels;
  const long rate = info->rate;

  std::vector<int16_t> out;
  char buffer[8192];
  int section = 0;
  for (;;) {
    // Asks for signed 16-bit samples in the machine's own byte order, so that they can be copied
    // straight into int16_t. The result counts bytes: 4096 are 2048 samples, or 1024 stereo
    // frames.
    const long got = ov_read(&file, buffer, sizeof buffer, std::endian::native == std::endian::big ? 1 : 0, 2, 1, &section);
    if (got == 0) break;
    // Must come before the test for negative results, because OV_HOLE is negative too.
    if (got == OV_HOLE) continue;  // a gap in the stream: play on after it
    if (got < 0) return ogg_error("damaged audio data");
    // A chained stream that changes its layout midway is not played.
    const vorbis_info* now = ov_info(&file, section);
    if (!now || now->channels != channels || now->rate != rate) return ogg_error("the stream changes its layout");
    const std::size_t n = static_cast<std::size_t>(got) / 2;
    if ((out.size() + n) / static_cast<std::size_t>(channels) > kMaxFrames) return ogg_error("longer than 20 minutes");
    const std::size_t start = out.size();
    out.resize(start + n);
    std::memcpy(out.data() + start, buffer, n * 2);
  }
  out.resize(out.size() - out.size() % static_cast<std::size_t>(channels));
  AudioSource source;
  source.sample_rate = static_cast<uint32_t>(rate);
  source.channels = static_cast<uint16_t>(channels);
  source.samples = std::make_shared<const std::vector<int16_t>>(std::move(out));
  return source;
}

}  // namespace engine::audio
