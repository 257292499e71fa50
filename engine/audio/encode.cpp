/*
 * Builds whole sound files in memory from interleaved 16-bit samples. The WAV writer lays down a
 * fixed header and then the samples, byte by byte. The Ogg writer feeds frames to libvorbis, puts
 * the packets it yields into an Ogg stream, and appends each finished page to the result. Neither
 * keeps state between calls.
 */
#include "engine/audio/encode.hpp"

#include <vorbis/vorbisenc.h>

#include <stdexcept>

namespace engine::audio {

std::string encode_wav(uint32_t sample_rate, uint16_t channels, const std::vector<int16_t>& samples) {
  std::string out;
  // Shifting bytes out lowest first gives the little-endian order RIFF needs on any machine: 44100
  // (0xAC44) becomes 44 AC 00 00.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  out += "RIFF";
  // The RIFF size leaves out the 8 bytes up to and including itself, so the 44-byte header counts
  // as 36.
  put32(36 + data_bytes);
  out += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(channels);
  put32(sample_rate);
  put32(sample_rate * channels * 2);
  put16(static_cast<uint16_t>(channels * 2));
  put16(16);
  out += "data";
  put32(data_bytes);
  for (int16_t s : samples) put16(static_cast<uint16_t>(s));
  return out;
}

std::string encode_ogg(uint32_t sample_rate, uint16_t channels, const std::vector<int16_t>& samples, float quality,
                       int serial) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(sample_rate), quality) != 0) {
    vorbis_info_clear(&info);
    throw std::invalid_argument("the Vorbis encoder refuses these settings");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);

  std::string out;
  ogg_page page;
  auto write_page = [&] {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  };

  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  // The three headers must come first, in this order. The flush after them closes their page, so
  // audio starts on a fresh one as Vorbis in Ogg requires.
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  while (ogg_stream_flush(&stream, &page) != 0) write_page();

  // Samples beyond the last whole frame are dropped: 7 stereo samples make 3 frames.
  const std::size_t frames = channels == 0 ? 0 : samples.size() / channels;
  constexpr std::size_t kBlock = 4096;
  auto drain = [&] {
    // Must run after every write: it takes out each block the encoder has ready and writes pages
    // only as they fill.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) write_page();
      }
    }
  };
  for (std::size_t at = 0; at < frames; at += kBlock) {
    const std::size_t n = std::min(kBlock, frames - at);
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    drain();
  }
  // Writing zero frames marks the end of the stream, so the last drain gets the samples still held
  // back and the flush writes the final, partly filled page.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) write_page();

  // Cleared in reverse order of setup; the info goes last because the encoder state points to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace engine::audio
