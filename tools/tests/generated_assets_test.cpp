// The checked-in tileset and maps are exactly what the generators make today: change the generator
// and run it again (see tools/CMakeLists.txt), never edit its output by hand.

#include "tools/arena/arena.hpp"
#include "tools/sprites/sprites.hpp"
#include "tools/tileset/tileset.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Generated files name themselves relative to a base: sprite files are looked up under kAssets,
// arena files under kMaps.
const std::filesystem::path kAssets = std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets";
const std::filesystem::path kMaps = kAssets / "maps";

// Reads in binary mode so the bytes arrive untranslated and can be compared one for one. A file
// that cannot be opened gives an empty string, not an exception, so a missing asset shows up as a
// mismatch in the caller.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GeneratedAssets, TilesetIsUpToDate) {
  const auto png = tools::tileset::encode_png(tools::tileset::draw());
  // EXPECT_TRUE on == keeps a mismatch from printing both pictures' bytes; the tileset description
  // below is text, so EXPECT_EQ can show what differs.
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

// EXPECT, not ASSERT, lets the loop go on after a stale file, so one run names them all; the trace
// supplies the path.
void expect_up_to_date(const std::vector<tools::sprites::File>& files) {
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(read(kAssets / file.path) == file.bytes) << "run: draw_sprites assets docs";
  }
}

}  // namespace

namespace tools::sprites {
// gtest finds PrintTo by argument-dependent lookup, so both overloads must stand in the types' own
// namespace, outside the anonymous one.
void PrintTo(const Character& c, std::ostream* os) { *os << c.folder; }
void PrintTo(const PhasedFolder& f, std::ostream* os) { *os << f.folder; }
}  // namespace tools::sprites

namespace {

// One case per character, so that they are drawn side by side.
class CharacterSheets : public ::testing::TestWithParam<tools::sprites::Character> {};

TEST_P(CharacterSheets, AreUpToDate) { expect_up_to_date(tools::sprites::character_files(GetParam())); }

// Runs while gtest registers its tests, before the first one starts.
std::vector<tools::sprites::Character> all_characters() {
  std::vector<tools::sprites::Character> all = tools::sprites::players();
  for (auto& c : tools::sprites::npcs()) all.push_back(std::move(c));
  for (auto& c : tools::sprites::monsters()) all.push_back(std::move(c));
  return all;
}

INSTANTIATE_TEST_SUITE_P(GeneratedAssets, CharacterSheets, ::testing::ValuesIn(all_characters()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and "_", and must differ
                           // within the suite: "player/A" becomes "player_A". The cast matters
                           // because isalnum is undefined for negative values.
                           std::string name = info.param.folder;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

class PhasedSheets : public ::testing::TestWithParam<tools::sprites::PhasedFolder> {};

TEST_P(PhasedSheets, AreUpToDate) { expect_up_to_date(tools::sprites::phased_files(GetParam())); }

// The folders start with "spells/" or "buffs/", so a spell and a buff with the same sprite name
// still get different test names.
std::vector<tools::sprites::PhasedFolder> all_phased() {
  std::vector<tools::sprites::PhasedFolder> all = tools::sprites::spells();
  for (auto& b : tools::sprites::buffs()) all.push_back(std::move(b));
  return all;
}

INSTANTIATE_TEST_SUITE_P(GeneratedAssets, PhasedSheets, ::testing::ValuesIn(all_phased()),
                         [](const auto& info) {
                           std::string name = info.param.folder;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(GeneratedAssets, IconsAndItemPicturesAreUpToDate) { expect_up_to_date(tools::sprites::icons()); }

TEST(GeneratedAssets, TheTilesetDrawsTheSameTwice) {
  // Comparing with checked-in bytes only makes sense if drawing is repeatable; state left over
  // from the first call would show here.
  EXPECT_EQ(tools::tileset::encode_png(tools::tileset::draw()), tools::tileset::encode_png(tools::tileset::draw()));
}

}  // namespace
