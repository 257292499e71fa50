/*
 * Turns a list of gids into the text of a base64 <data> element, so a test can build tile data of
 * a chosen length in memory. Errors from the compression libraries are thrown as exceptions.
 */
#pragma once
// Test helpers that write tile data the way the editor does: little-endian gids, compressed with
// zlib, gzip or zstd, then base64.

#include "engine/tiled/tile_data.hpp"

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine::tiled::testing {

using Bytes = std::vector<uint8_t>;

// Shifts fix the byte order whatever the host's own: gid 258 becomes 2, 1, 0, 0.
inline Bytes gid_bytes(const std::vector<uint32_t>& gids) {
  Bytes out;
  for (uint32_t g : gids) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(g >> shift));
  }
  return out;
}

inline std::string base64(const Bytes& bytes) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes at the end count as zero and their characters become '='. A lone byte 1 gives
    // the group 0x010000, hence indices 0 and 16: "AQ==".
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) group |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
  }
  return out;
}

inline Bytes compress(const Bytes& bytes, Compression compression) {
  if (compression == Compression::None) return bytes;
  if (compression == Compression::Zstd) {
    Bytes out(ZSTD_compressBound(bytes.size()));
    std::size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    // The result is either a size or an error code, so it must be checked before the resize.
    if (ZSTD_isError(n)) throw std::runtime_error("zstd failed");
    out.resize(n);
    return out;
  }
  z_stream zs{};
  // Adding 16 makes deflate write a gzip wrapper instead of a zlib one.
  const int window_bits = compression == Compression::Gzip ? 16 + MAX_WBITS : MAX_WBITS;
  if (deflateInit2(&zs, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  Bytes out(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 32);
  zs.next_in = const_cast<Bytef*>(bytes.data());
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  // Ending the stream before the check frees its state even when the next line throws; total_out
  // stays readable.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib failed");
  out.resize(zs.total_out);
  return out;
}

inline std::string encode(const std::vector<uint32_t>& gids, Compression compression) {
  return base64(compress(gid_bytes(gids), compression));
}

}  // namespace engine::tiled::testing
