#pragma once
// A Tiled world file (".world", JSON): the maps it places side by side.

#include "engine/tiled/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::tiled {

struct WorldMap {
  std::string file_name;  // "fileName": relative to the world's folder, never leaving the asset folder
  int32_t x = 0;          // placement in pixels, y down
  int32_t y = 0;
  std::optional<int32_t> width;  // in pixels, when written
  std::optional<int32_t> height;
  bool operator==(const WorldMap&) const = default;
};

struct World {
  std::filesystem::path path;
  std::vector<WorldMap> maps;  // in file order
  std::string type;            // "world" when written
  bool only_show_adjacent_maps = false;
  bool operator==(const World&) const = default;
};

// Map file names must stay inside `root`, the game's asset folder; without a root, inside the
// world's folder. A world that places maps by "patterns" is refused: only listed maps are read.
Result<World> read_world(const std::filesystem::path& path, const std::filesystem::path& root = {});

// Parses world JSON as if it were the file at `path`.
Result<World> parse_world(std::string_view json, const std::filesystem::path& path,
                          const std::filesystem::path& root = {});

}  // namespace engine::tiled
