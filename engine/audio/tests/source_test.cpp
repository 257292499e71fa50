// Reading sound files: the WAV layouts the game may meet, damaged files refused with a reason,
// and Ogg Vorbis files as the encoder writes them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/encode.hpp"
#include "engine/audio/source.hpp"

namespace engine::audio {
namespace {

// Little-endian bytes of a value of `n` bytes.
std::string le(uint32_t v, int n) {
  std::string s;
  // The low byte goes first, so le(0x123456, 3) gives the bytes 56 34 12. `n` stays at 4 or less,
  // since shifting a 32-bit value by 32 or more is undefined.
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// A WAV file built chunk by chunk.
std::string fmt_chunk(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align = 0) {
  // An `align` of 0 asks for the matching block size, such as 2 * 16 / 8 = 4 for 16-bit stereo;
  // any other value is written as given, so a test can make the header contradict itself.
  if (align == 0) align = static_cast<uint16_t>(channels * bits / 8);
  return "fmt " + le(16, 4) + le(format, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
}
std::string chunk(const std::string& id, const std::string& body) {
  // The size field counts the body alone. The pad byte that follows an odd body is left out of it,
  // so a reader has to skip that byte itself.
  std::string c = id + le(static_cast<uint32_t>(body.size()), 4) + body;
  if (body.size() % 2) c.push_back('\0');
  return c;
}
// The extra 4 bytes are the "WAVE" tag; the size leaves out "RIFF" and the size field.
std::string riff(const std::string& chunks) { return "RIFF" + le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks; }

std::vector<int16_t> samples_of(const AudioSource& s) { return *s.samples; }

TEST(DecodeWav, ReadsEachSampleLayoutAsSixteenBits) {
  struct Case {
    std::string name;
    std::string file;
    uint32_t rate;
    uint16_t channels;
    std::vector<int16_t> samples;
  };
  // The body holds 16 bytes of common fields and 24 of extension, hence 40. The actual format is
  // the le(1, 2) near the end; the 14 bytes after it are filler, so the case expects a decoder
  // that does not depend on them.
  const std::string extensible_fmt = "fmt " + le(40, 4) + le(0xFFFE, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) +
                                     le(2, 2) + le(16, 2) + le(22, 2) + le(16, 2) + le(4, 4) + le(1, 2) +
                                     std::string(14, '\x01');
  // The expected values follow from scaling to 16 bits. An 8-bit sample is centred on 128, so 0xFF
  // gives (255 - 128) * 256 = 32512. The float 0.5 gives 16383.5, cut to 16383, and -2.0 is
  // clamped to -1.0 and gives -32767. In the last case the header promises 400 bytes but 6 follow:
  // one stereo frame of 4 bytes is kept and the lone 9 is dropped.
  const std::vector<Case> cases = {
      {"16-bit mono", riff(fmt_chunk(1, 1, 44100, 16) + chunk("data", le(1000, 2) + le(0x8000, 2))), 44100, 1, {1000, -32768}},
      {"16-bit stereo", riff(fmt_chunk(1, 2, 22050, 16) + chunk("data", le(1, 2) + le(0xFFFF, 2))), 22050, 2, {1, -1}},
      {"8-bit unsigned", riff(fmt_chunk(1, 1, 8000, 8) + chunk("data", std::string("\x80\xFF\x00", 3))), 8000, 1, {0, 32512, -32768}},
      {"24-bit keeps the top bits", riff(fmt_chunk(1, 1, 48000, 24) + chunk("data", le(0x123456, 3))), 48000, 1, {0x1234}},
      {"32-bit integer", riff(fmt_chunk(1, 1, 48000, 32) + chunk("data", le(0x80000000u, 4))), 48000, 1, {-32768}},
      {"32-bit float, clamped", riff(fmt_chunk(3, 1, 44100, 32) + chunk("data", le(0x3F000000, 4) + le(0xC0000000, 4))),
       44100, 1, {16383, -32767}},
      {"extensible PCM", riff(extensible_fmt + chunk("data", le(7, 2))), 8000, 1, {7}},
      {"an odd chunk before the data is padded",
       riff(fmt_chunk(1, 1, 44100, 16) + chunk("LIST", "abc") + chunk("data", le(5, 2))), 44100, 1, {5}},
      {"a data chunk cut short keeps its whole frames",
       riff(fmt_chunk(1, 2, 44100, 16) + "data" + le(400, 4) + le(3, 2) + le(4, 2) + le(9, 2)), 44100, 2, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_wav(c.file);
    // Stops the test here, because the checks below dereference the result, which is only valid
    // when it holds a value.
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->sample_rate, c.rate);
    EXPECT_EQ(decoded->channels, c.channels);
    EXPECT_EQ(samples_of(*decoded), c.samples);
  }
}

TEST(DecodeWav, RefusesDamagedFilesWithAReason) {
  struct Case {
    std::string file;
    std::string reason;
  };
  // The block size case declares 2 bytes where 16-bit stereo needs 4. In the last case a LIST
  // chunk claims 1000 bytes and has 2: that overrun is refused, unlike the shortened data chunk
  // that the test above accepts.
  const std::vector<Case> cases = {
      {"", "no RIFF/WAVE header"},
      {"RIFF\x04\0\0\0WAVX", "no RIFF/WAVE header"},
      {riff(fmt_chunk(1, 3, 44100, 16) + chunk("data", "")), "3 channels"},
      {riff(fmt_chunk(1, 1, 0, 16) + chunk("data", "")), "sample rate 0"},
      {riff(fmt_chunk(2, 1, 44100, 16) + chunk("data", "")), "format 2 with 16 bits"},
      {riff(fmt_chunk(1, 1, 44100, 12) + chunk("data", "")), "format 1 with 12 bits"},
      {riff(fmt_chunk(1, 2, 44100, 16, 2) + chunk("data", "")), "block size"},
      {riff(chunk("data", "ab") + fmt_chunk(1, 1, 44100, 16)), "data comes before the format"},
      {riff(fmt_chunk(1, 1, 44100, 16)), "no data chunk"},
      {riff(chunk("LIST", "x")), "no format chunk"},
      {riff("fmt " + le(8, 4) + "12345678" + chunk("data", "")), "format chunk is too short"},
      {riff(fmt_chunk(1, 1, 44100, 16) + "LIST" + le(1000, 4) + "ab"), "runs past the end"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_wav(c.file);
    ASSERT_FALSE(decoded) << c.reason;
    // Looks for the reason anywhere in the message, so the wording around it may change freely.
    EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << decoded.error().message;
  }
}

TEST(DecodeWav, ReadsWhatTheWriterWrites) {
  // Both ends of the 16-bit range are included, where a scaling or sign mistake would show. Six
  // samples in two channels make 3 frames.
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  auto decoded = decode_wav(encode_wav(44100, 2, samples));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channels, 2);
  EXPECT_EQ(decoded->frames(), 3u);
  EXPECT_EQ(samples_of(*decoded), samples);
  // The exact quotient is about 68027.2 ns; the fraction is lost.
  EXPECT_EQ(decoded->duration(), Duration::from_nanos(68027));  // 3 / 44100 s
}

std::vector<int16_t> tone(std::size_t frames, uint16_t channels, double hz) {
  std::vector<int16_t> out;
  for (std::size_t i = 0; i < frames; ++i) {
    // A peak of 12000 stays well inside 16 bits, so negating it for the second channel cannot
    // overflow. The opposite sign makes swapped or merged channels show up as a large error.
    const auto v = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 44100.0)));
    for (uint16_t c = 0; c < channels; ++c) out.push_back(c == 0 ? v : static_cast<int16_t>(-v));
  }
  return out;
}

TEST(DecodeOgg, ReadsBackWhatTheEncoderWroteCloseToTheOriginal) {
  for (uint16_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<int16_t> original = tone(22050, channels, 440.0);
    const std::string file = encode_ogg(44100, channels, original, 0.5f, 7);
    auto decoded = decode_ogg(file);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->sample_rate, 44100u);
    EXPECT_EQ(decoded->channels, channels);
    // Has to stop the test on a mismatch: the loop below indexes the decoded samples by the
    // original's size and would read past the end of a shorter result.
    ASSERT_EQ(decoded->frames(), 22050u);  // the stream knows its exact length
    double error = 0, energy = 0;
    // Vorbis is lossy, so the energy of the difference is compared with that of the signal instead
    // of matching samples. For this tone the limit of 0.001 allows an RMS error of about 268
    // against a signal RMS of about 8485.
    for (std::size_t i = 0; i < original.size(); ++i) {
      const double d = (*decoded->samples)[i] - original[i];
      error += d * d;
      energy += static_cast<double>(original[i]) * original[i];
    }
    EXPECT_LT(error / energy, 0.001);  // better than 30 dB
  }
}

TEST(DecodeOgg, TheSameSamplesAndSerialGiveTheSameBytes) {
  const std::vector<int16_t> samples = tone(4410, 1, 220.0);
  EXPECT_EQ(encode_ogg(44100, 1, samples, 0.3f, 42), encode_ogg(44100, 1, samples, 0.3f, 42));
  // Only the serial differs here. Ogg stores it in every page header, so the bytes must change
  // even though the audio is the same.
  EXPECT_NE(encode_ogg(44100, 1, samples, 0.3f, 42), encode_ogg(44100, 1, samples, 0.3f, 43));
}

TEST(DecodeOgg, RefusesWhatIsNoVorbisStream) {
  const std::string good = encode_ogg(44100, 1, tone(4410, 1, 220.0), 0.3f, 1);
  // The last input ends inside the first Ogg page, before the Vorbis identification header is
  // complete, so a valid beginning alone must not be enough.
  for (const std::string& bad : {std::string(), std::string("OggS"), encode_wav(44100, 1, {1, 2, 3}), good.substr(0, 40)}) {
    auto decoded = decode_ogg(bad);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().message.find("Ogg Vorbis"), std::string::npos);
  }
}

}  // namespace
}  // namespace engine::audio
