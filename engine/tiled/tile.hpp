#pragma once
// Global tile ids. Layers and tile objects store a 32-bit number whose top four bits are flip
// flags and whose low bits are the global id (the tileset's firstgid plus the tile's index).

#include <cstdint>

namespace engine::tiled {

struct Flips {
  bool horizontal = false;
  bool vertical = false;
  bool diagonal = false;         // swaps x and y (with the others: rotation by 90°)
  bool rotated_hex_120 = false;  // hexagonal maps only
  bool operator==(const Flips&) const = default;
};

struct TileRef {
  uint32_t gid = 0;  // 0: no tile
  Flips flips;

  bool empty() const { return gid == 0; }
  bool operator==(const TileRef&) const = default;
};

inline constexpr uint32_t kFlippedHorizontally = 0x8000'0000u;
inline constexpr uint32_t kFlippedVertically = 0x4000'0000u;
inline constexpr uint32_t kFlippedDiagonally = 0x2000'0000u;
inline constexpr uint32_t kRotatedHex120 = 0x1000'0000u;

constexpr TileRef decode_gid(uint32_t raw) {
  constexpr uint32_t flags = kFlippedHorizontally | kFlippedVertically | kFlippedDiagonally | kRotatedHex120;
  return TileRef{raw & ~flags,
                 Flips{(raw & kFlippedHorizontally) != 0, (raw & kFlippedVertically) != 0,
                       (raw & kFlippedDiagonally) != 0, (raw & kRotatedHex120) != 0}};
}

}  // namespace engine::tiled
