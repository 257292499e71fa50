#pragma once
// A Tiled map (".tmx") as written: its attributes, properties, tilesets (external ones read in)
// and its ordered layers. What the layers mean to the game is the game's business.

#include "engine/tiled/layer.hpp"
#include "engine/tiled/property.hpp"
#include "engine/tiled/result.hpp"
#include "engine/tiled/tileset.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::tiled {

enum class Orientation : uint8_t { Orthogonal, Isometric, Staggered, Hexagonal };
enum class RenderOrder : uint8_t { RightDown, RightUp, LeftDown, LeftUp };

struct Map {
  std::string version;
  Orientation orientation = Orientation::Orthogonal;
  RenderOrder render_order = RenderOrder::RightDown;
  uint32_t width = 0;  // in tiles
  uint32_t height = 0;
  uint32_t tile_width = 0;  // in pixels
  uint32_t tile_height = 0;
  bool infinite = false;
  uint32_t next_layer_id = 0;
  uint32_t next_object_id = 0;
  std::optional<Color> background_color;
  Properties properties;
  std::vector<Tileset> tilesets;  // in file order
  std::vector<Layer> layers;      // the top-level layers in file order; group layers hold the rest
  bool operator==(const Map&) const = default;
};

// Reads a TMX file and the external tilesets it names (relative to the map's folder). Tileset
// paths must stay inside `root`, the game's asset folder ("../tilesets/a.tsx" from a map in a
// sibling folder does); without a root they must stay inside the map's folder.
Result<Map> read_map(const std::filesystem::path& path, const std::filesystem::path& root = {});

// Parses TMX text as if it were the file at `path`: external tilesets are read relative to
// path's folder, and errors name `path`.
Result<Map> parse_map(std::string_view tmx, const std::filesystem::path& path, const std::filesystem::path& root = {});

// The tileset a non-empty global id belongs to (the one with the greatest first_gid not above
// it), or nullptr.
const Tileset* tileset_for(const Map& map, uint32_t gid);

}  // namespace engine::tiled
