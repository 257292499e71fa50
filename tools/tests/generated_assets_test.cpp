// The checked-in tileset and maps are exactly what the generators make today: change the generator
// and run it again (see tools/CMakeLists.txt), never edit its output by hand.

#include "tools/arena/arena.hpp"
#include "tools/sprites/sprites.hpp"
#include "tools/tileset/tileset.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::filesystem::path kAssets = std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets";
const std::filesystem::path kMaps = kAssets / "maps";

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GeneratedAssets, TilesetIsUpToDate) {
  const auto png = tools::tileset::encode_png(tools::tileset::draw());
  EXPECT_TRUE(read(kMaps / "tilesets" / "terrain.png") == std::string(png.begin(), png.end()))
      << "run: draw_tileset assets/maps/tilesets";
  EXPECT_EQ(read(kMaps / "tilesets" / "terrain.tsx"), tools::tileset::tsx("terrain", "terrain.png"));
}

TEST(GeneratedAssets, ArenaWorldIsUpToDate) {
  for (const auto& file : tools::arena::lay_out()) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(read(kMaps / file.path) == file.text) << "run: lay_out_arena assets/maps";
  }
}

void expect_up_to_date(const std::vector<tools::sprites::File>& files) {
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(read(kAssets / file.path) == file.bytes) << "run: draw_sprites assets docs";
  }
}

TEST(GeneratedAssets, PlayerSheetsAreUpToDate) { expect_up_to_date(tools::sprites::player_sheets()); }

TEST(GeneratedAssets, TheTilesetDrawsTheSameTwice) {
  EXPECT_EQ(tools::tileset::encode_png(tools::tileset::draw()), tools::tileset::encode_png(tools::tileset::draw()));
}

}  // namespace
