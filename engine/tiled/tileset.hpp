#pragma once
// Tilesets, embedded in the map or read from an external ".tsx" file.

#include "engine/tiled/property.hpp"
#include "engine/tiled/tile.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::tiled {

struct Image {
  std::string source;          // as written
  std::filesystem::path path;  // source resolved against the folder of the file that names it
  uint32_t width = 0;          // 0 when the file does not say
  uint32_t height = 0;
  std::optional<Color> transparent;  // the colour keyed out ("trans")
  bool operator==(const Image&) const = default;
};

// A tile of a tileset that has something of its own: a class, properties, or its own image
// (tilesets made of single images).
struct TileData {
  uint32_t id = 0;  // local id within the tileset
  std::string type;
  Properties properties;
  std::optional<Image> image;
  bool operator==(const TileData&) const = default;
};

struct Tileset {
  uint32_t first_gid = 1;
  std::string source;  // the ".tsx" path as written in the map; empty for an embedded tileset
  std::string name;
  uint32_t tile_width = 0;
  uint32_t tile_height = 0;
  uint32_t spacing = 0;
  uint32_t margin = 0;
  uint32_t tile_count = 0;
  uint32_t columns = 0;
  std::optional<Image> image;
  Properties properties;
  std::vector<TileData> tiles;  // in file order
  bool operator==(const Tileset&) const = default;
};

}  // namespace engine::tiled
