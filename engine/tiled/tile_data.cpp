/*
 * Turns the text of a layer into exactly width × height tiles, or an error saying what is wrong
 * with it. Csv fields are parsed straight into tiles; base64 is first decoded to bytes, then
 * decompressed if needed, checked for size and read as little-endian gids. The layer size serves
 * as a limit all along: both decompressors share a buffer that grows to at most one byte past it,
 * and memory is set aside according to the data present rather than the size claimed.
 */
#include "engine/tiled/tile_data.hpp"

#include <fmt/format.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace engine::tiled {
namespace {

using Bytes = std::vector<uint8_t>;

// Uncompressed data is called "base64" because the name goes into error messages, where "none"
// would say nothing.
constexpr std::string_view name_of(Compression compression) {
  switch (compression) {
    case Compression::None: return "base64";
    case Compression::Zlib: return "zlib";
    case Compression::Gzip: return "gzip";
    case Compression::Zstd: return "zstd";
  }
  return "?";
}

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Standard alphabet with "=" padding; whitespace anywhere is skipped.
std::optional<Bytes> decode_base64(std::string_view text) {
  // Built at compile time, with -1 marking characters outside the alphabet. Indexes go through
  // uint8_t because char may be signed, and a byte above 127 would otherwise index before the
  // array.
  static constexpr auto kValues = [] {
    std::array<int8_t, 256> v{};
    v.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return v;
  }();

  Bytes out;
  out.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int symbols = 0;  // in the current group of four
  int padding = 0;
  for (char c : text) {
    if (is_space(c)) continue;
    if (c == '=') {
      // Padding may only fill the third and fourth places of a group, since one symbol carries 6
      // bits, less than a byte.
      if (symbols < 2 || ++padding > 2) return std::nullopt;
      // Padding shifts in zeros so that the real bits end up in the same place as in a full group.
      group <<= 6;
    } else {
      int8_t value = kValues[static_cast<uint8_t>(c)];
      if (value < 0 || padding > 0) return std::nullopt;
      group = (group << 6) | static_cast<uint32_t>(value);
    }
    if (++symbols == 4) {
      // Four symbols make 24 bits. "AQID" gives 0x010203, so the bytes 1, 2, 3; "AQ==" gives
      // 0x010000 with two paddings, so only the byte 1.
      out.push_back(static_cast<uint8_t>(group >> 16));
      if (padding < 2) out.push_back(static_cast<uint8_t>(group >> 8));
      if (padding < 1) out.push_back(static_cast<uint8_t>(group));
      group = 0;
      symbols = 0;
      if (padding > 0) padding = 3;  // nothing may follow a padded group
    }
  }
  // A group left open is an error, so text whose padding was dropped is refused too.
  if (symbols != 0) return std::nullopt;
  return out;
}

// Output grows as the stream produces it, up to limit + 1 bytes, so that a stream longer than the
// layer is caught without inflating it any further.
bool grow(Bytes& out, std::size_t limit) {
  if (out.size() > limit) return false;
  out.resize(std::min(limit + 1, std::max<std::size_t>(out.size() * 2, 4096)));
  return true;
}

std::string too_long(Compression compression, std::size_t limit) {
  return fmt::format("{} tile data decompresses to more than {} bytes", name_of(compression), limit);
}

Result<Bytes> inflate_bounded(const Bytes& in, Compression compression, std::size_t limit) {
  // zlib counts its input in uInt, so a larger size would be cut short by the cast below.
  if (in.size() > std::numeric_limits<uInt>::max()) return Error{"tile data is too large"};
  z_stream zs{};
  // Adding 16 makes zlib expect a gzip wrapper; without it, it expects a zlib header and refuses
  // gzip data.
  const int window_bits = compression == Compression::Gzip ? 16 + MAX_WBITS : MAX_WBITS;
  if (inflateInit2(&zs, window_bits) != Z_OK) return Error{"cannot start the zlib decoder"};
  // Created only after a successful init; it releases the decoder's memory on every return below.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);

  zs.next_in = const_cast<Bytef*>(in.data());  // zlib takes a non-const pointer but does not write
  zs.avail_in = static_cast<uInt>(in.size());
  Bytes out;
  std::size_t produced = 0;
  for (;;) {
    if (produced == out.size() && !grow(out, limit)) return Error{too_long(compression, limit)};
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(out.size() - produced);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    produced = out.size() - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR means no progress was possible. With the output full, the next round makes room;
    // with room left, the input has run out, which is the error on the next line.
    if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0)) continue;
    if (rc == Z_BUF_ERROR) return Error{fmt::format("{} tile data ends early", name_of(compression))};
    return Error{fmt::format("{} tile data is corrupt ({})", name_of(compression),
                             zs.msg != nullptr ? zs.msg : "decoder error " + std::to_string(rc))};
  }
  // A stream of exactly limit + 1 bytes can end in the call that fills the buffer, leaving the
  // loop before grow gets to refuse it.
  if (produced > limit) return Error{too_long(compression, limit)};
  // inflate stops at the end of the first stream, so whatever is unread lies behind it. A second
  // gzip member counts as stray as well.
  if (zs.avail_in != 0) {
    return Error{fmt::format("{} tile data has {} stray bytes after its end", name_of(compression), zs.avail_in)};
  }
  out.resize(produced);
  return out;
}

Result<Bytes> unzstd_bounded(const Bytes& in, std::size_t limit) {
  std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!ctx) return Error{"cannot start the zstd decoder"};
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  Bytes out;
  std::size_t produced = 0;
  for (;;) {
    if (produced == out.size() && !grow(out, limit)) return Error{too_long(Compression::Zstd, limit)};
    ZSTD_outBuffer output{out.data(), out.size(), produced};
    const std::size_t rc = ZSTD_decompressStream(ctx.get(), &output, &input);
    produced = output.pos;
    if (ZSTD_isError(rc)) return Error{fmt::format("zstd tile data is corrupt ({})", ZSTD_getErrorName(rc))};
    const bool input_done = input.pos == input.size;
    // A result of 0 with input left means another frame may follow; the loop goes on and appends
    // its output, so joined frames decode as one.
    if (rc == 0 && input_done) break;  // the last frame is complete and flushed
    // Only spare output room proves that more input is needed. With the buffer full, the decoder
    // may still hold data to hand over, so the loop grows it and calls again.
    if (rc != 0 && input_done && output.pos < output.size) return Error{"zstd tile data ends early"};
  }
  if (produced > limit) return Error{too_long(Compression::Zstd, limit)};
  out.resize(produced);
  return out;
}

Result<std::vector<TileRef>> decode_csv(std::string_view text, std::size_t count, std::string_view size) {
  std::vector<TileRef> tiles;
  // The text length bounds the reservation, so a huge count costs nothing: "1,2,3" reserves at
  // most 5 / 2 + 1 = 3 tiles.
  tiles.reserve(std::min(count, text.size() / 2 + 1));  // every tile but the last takes two characters
  std::size_t pos = 0;
  // The <= matters: after a trailing comma pos equals the text size, and one more round reports
  // the empty field. The last field sets pos past the end and stops the loop.
  while (pos <= text.size()) {
    std::size_t end = std::min(text.find(',', pos), text.size());
    std::string_view token = text.substr(pos, end - pos);
    while (!token.empty() && is_space(token.front())) token.remove_prefix(1);
    while (!token.empty() && is_space(token.back())) token.remove_suffix(1);
    pos = end + 1;
    // Blank text is left to the count check below, which reports 0 tiles; a layer of no tiles
    // accepts it.
    if (token.empty() && end == text.size() && tiles.empty()) break;  // no data at all
    uint32_t raw = 0;
    auto [last, ec] = std::from_chars(token.data(), token.data() + token.size(), raw);
    // from_chars takes no minus sign for an unsigned type and reports overflow through ec.
    // Comparing last with the end refuses fields such as "3x" or "1 2", where only the front is a
    // number.
    if (token.empty() || ec != std::errc{} || last != token.data() + token.size()) {
      return Error{fmt::format("csv tile data holds \"{}\" where a tile id belongs (tile {})", token, tiles.size() + 1)};
    }
    if (tiles.size() == count) return Error{fmt::format("csv tile data holds more than {} tiles ({})", count, size)};
    tiles.push_back(decode_gid(raw));
  }
  if (tiles.size() != count) {
    return Error{fmt::format("csv tile data holds {} tiles, expected {} ({})", tiles.size(), count, size)};
  }
  return tiles;
}

}  // namespace

Result<std::vector<TileRef>> decode_tiles(std::string_view text, Encoding encoding, Compression compression,
                                          uint32_t width, uint32_t height) {
  const uint64_t count = uint64_t{width} * height;
  const std::string size = fmt::format("{} × {}", width, height);
  // The product of two 32-bit numbers fits in 64 bits. This check keeps count × 4, and the limit +
  // 1 used while decompressing, from wrapping in size_t.
  if (count > std::numeric_limits<std::size_t>::max() / 4) return Error{fmt::format("a layer of {} tiles is too large", size)};
  if (encoding == Encoding::Csv) {
    if (compression != Compression::None) return Error{"csv tile data cannot be compressed"};
    return decode_csv(text, count, size);
  }

  std::optional<Bytes> raw = decode_base64(text);
  if (!raw) return Error{"base64 tile data is not valid base64"};
  const std::size_t expected = count * 4;
  Bytes bytes;
  if (compression == Compression::None) {
    bytes = std::move(*raw);
  } else {
    Result<Bytes> inflated = compression == Compression::Zstd ? unzstd_bounded(*raw, expected)
                                                              : inflate_bounded(*raw, compression, expected);
    if (!inflated) return inflated.error();
    bytes = std::move(inflated).value();
  }
  // Decompressed data can only be too short here, as longer streams have already failed; plain
  // base64 may be off either way.
  if (bytes.size() != expected) {
    return Error{fmt::format("{} tile data holds {} bytes, expected {} bytes ({} tiles)", name_of(compression),
                             bytes.size(), expected, size)};
  }

  // Allocated only now that the bytes are known to match, so the size is backed by real data.
  std::vector<TileRef> tiles(count);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes.data() + i * 4;
    // Shifting makes the result independent of the host's byte order. Bytes 03 00 00 80 give
    // 0x8000'0003, tile 3 flipped horizontally. Each byte is widened first, since shifting a
    // promoted int by 24 could reach its sign bit.
    tiles[i] = decode_gid(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  }
  return tiles;
}

}  // namespace engine::tiled
