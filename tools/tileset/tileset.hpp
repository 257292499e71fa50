#pragma once
// The terrain tileset of the arena world: 41 tiles of 32 × 32 pixels in eight columns, drawn from
// code so that the picture is rebuilt byte for byte by anyone. Ground tiles are opaque; obstacle
// and decoration tiles have transparent surroundings so that they sit on any ground. The last nine
// are one broad tree's crown cut into 3 × 3 tiles, for the maps' translucent tree-top layer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/image/image.hpp"

namespace tools::tileset {

inline constexpr int kTileSize = 32;
inline constexpr int kColumns = 8;
inline constexpr int kRows = 6;

// Local tile ids, in image order (row by row).
enum Tile : uint32_t {
  // ground
  Grass, GrassLight, GrassFlowers, TallGrass, Dirt, Cobbles, Sand, SandRipples,
  Water, DeepWater, Snow, SnowSparkle, Ice, ForestFloor, RuinFloor, CrackedEarth,
  // obstacles
  StoneWall, Hedge, SandstoneWall, IceWall, Tree, PineTree, Boulder, Cactus,
  // markers and decoration
  PortalGlyph, ReviveBlue, ReviveRed, Flowers, Mushrooms, Bones, Planks, Bush,
  // a tree's crown, seen from above: north-west, north, north-east, west, centre, east, south-west, south, south-east
  CrownNW, CrownN, CrownNE, CrownW, CrownC, CrownE, CrownSW, CrownS, CrownSE,
  kTileCount
};

using image::Image;
using image::encode_png;

Image draw();

// The external tileset file (".tsx") describing the picture `image_file`, which lies beside it.
std::string tsx(std::string_view name, std::string_view image_file);

}  // namespace tools::tileset
