#pragma once
// Decoding the tile data of a layer or chunk: csv, or base64 (plain, zlib, gzip or zstd) holding
// one little-endian 32-bit gid per tile. The data must hold exactly width × height tiles, and a
// compressed stream is never inflated beyond width × height × 4 bytes.

#include "engine/tiled/result.hpp"
#include "engine/tiled/tile.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::tiled {

enum class Encoding : uint8_t { Csv, Base64 };
enum class Compression : uint8_t { None, Zlib, Gzip, Zstd };

// Errors name what is wrong with the data, not the file: the caller adds where it was found.
Result<std::vector<TileRef>> decode_tiles(std::string_view text, Encoding encoding, Compression compression,
                                          uint32_t width, uint32_t height);

}  // namespace engine::tiled
