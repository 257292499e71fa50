#pragma once
// The arena world: four maps laid out by hand as data in arena.cpp and written as real Tiled
// files (the world file, one TMX per map; they all use the terrain tileset of tools/tileset).
//
// Greenhollow (bo_grass.tmx) is the meadow in the middle: both teams' bases with their spawn
// points and revive areas, the practice ground, and portals north to Whisperwood (bo_forest.tmx),
// south-west to Frostmere (bo_snow.tmx) and south-east to the Sunscar Dunes (bo_desert.tmx), whose
// temple keeps the Sunstone Guardian. Whisperwood and the Dunes are also linked to each other.

#include <string>
#include <vector>

namespace tools::arena {

struct File {
  std::string path;  // relative to the maps folder
  std::string text;
};

// Every file of the world, in a fixed order; the same bytes on every run. Throws
// std::runtime_error naming the fault when the layout breaks one of its own rules (a spawn point
// inside a wall, an arrival point on a portal or outside its map, ...).
std::vector<File> lay_out();

}  // namespace tools::arena
