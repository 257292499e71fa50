/*
 * Checks the conversion of Tiled maps into Map records and the loading of such maps from disk.
 * Most tests wrap a snippet of layers in a fixed map header, parse it from memory and compare the
 * resulting record, often with the log lines captured on the way. Those that use the LoadMap
 * fixture write real files into a temporary folder and go through load_map, so path rules and
 * tileset lookup are covered too. Expected positions follow from one scale, 1.85 world units per
 * pixel, with y pointing down in the file and up in the record.
 */
#include "core/map/tiled_map.hpp"

#include "engine/log/log.hpp"
#include "engine/tiled/map.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using engine::Vec2;
using engine::log::CaptureSink;
using engine::log::Level;
using mechanics_core::map::Capsule2d;
using mechanics_core::map::Color;
using mechanics_core::map::load_map;
using mechanics_core::map::Map;
using mechanics_core::map::map_from_tiled;
using mechanics_core::map::map_name_from_path;
using mechanics_core::map::Obstacle;
using mechanics_core::map::ObstacleShape;
using mechanics_core::map::Portal;
using mechanics_core::map::Revive;
using mechanics_core::map::SpawnPoint;
using mechanics_core::map::TeamSpawnPoint;

// A 40 × 30 map of 32-pixel tiles; `body` holds its properties and layers.
std::string tmx(const std::string& body) {
  // The raw string starts with the XML declaration directly after its opening bracket, because a
  // declaration may only stand at the very start of a document.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down" width="40" height="30" tilewidth="32" tileheight="32" infinite="0" nextlayerid="20" nextobjectid="100">
)" + body + "\n</map>\n";
}

ObstacleShape capsule(float radius, float half_length) {
  return ObstacleShape::Capsule2d{Capsule2d{radius, half_length}};
}

// The body has to parse, as the result is dereferenced afterwards. EXPECT_TRUE is used because the
// ASSERT macros return without a value and so don't compile in a function that returns a Map. The
// default offset is one map size right and one down, so a conversion that forgot the offset would
// show in every position.
Map convert(const std::string& body, Vec2 offset = {2368, -1776}) {
  auto tiled = engine::tiled::parse_map(tmx(body), "test.tmx");
  EXPECT_TRUE(tiled.has_value()) << (tiled.has_value() ? "" : tiled.error().message);
  return map_from_tiled(*tiled, "test.tmx", offset);
}

// Filtering by the converter's logger name keeps lines from other loggers out of the exact
// comparisons below.
std::vector<std::string> info_lines(const CaptureSink& capture) {
  return capture.messages(Level::Info, "mechanics_core::map");
}

TEST(TiledMap, EmptyMapHasSizeBoundsAndWhiteColour) {
  Map map = convert(R"(<properties>
  <property name="title" value="Old Mill"/>
  <property name="lvl_range" value="1-5"/>
 </properties>)");
  EXPECT_EQ(map.name, "test.tmx");
  EXPECT_EQ(map.title, "Old Mill");
  EXPECT_EQ(map.lvl_range, "1-5");
  // 40 tiles of 32 pixels are 1280 pixels, times 1.85 gives 2368; 30 tiles give 960 pixels and
  // 1776.
  EXPECT_EQ(map.width, 2368.0f);
  EXPECT_EQ(map.height, 1776.0f);
  // The offset is the map's centre, so the lower bounds lie half a size below it: 2368 - 1184 =
  // 1184 and -1776 - 888 = -2664.
  EXPECT_EQ(map.min_x, 1184.0f);
  EXPECT_EQ(map.min_y, -2664.0f);
  EXPECT_EQ(map.color, Color::linear_white());
  EXPECT_TRUE(map.obstacles.empty() && map.portals.empty() && map.npcs.empty() && map.spawns.empty() &&
              map.monsters.empty() && map.buffs.empty() && map.revive.empty() && map.chests.empty() &&
              map.items.empty());
}

// A property counts only when its value is held as a string and its name matches in case; an int,
// a file reference and "Title" all leave the fields empty.
TEST(TiledMap, TextPropertiesOfOtherTypesAreIgnored) {
  Map map = convert(R"(<properties>
  <property name="title" type="int" value="3"/>
  <property name="lvl_range" type="file" value="a.txt"/>
  <property name="Title" value="wrong case"/>
 </properties>)");
  EXPECT_EQ(map.title, "");
  EXPECT_EQ(map.lvl_range, "");
}

TEST(TiledMap, WallsFromRectanglesAndEllipses) {
  // The sink has to exist before the conversion runs, or the lines logged during it would be
  // missed.
  CaptureSink capture;
  Map map = convert(R"(<objectgroup id="1" name="Walls">
  <object id="1" x="100" y="200" width="64" height="32"/>
  <object id="2" x="0" y="0" width="100" height="100"><ellipse/></object>
  <object id="3" x="0" y="0" width="50" height="100"><ellipse/></object>
  <object id="4" x="0" y="0" width="100" height="50"><ellipse/></object>
  <object id="5" x="5" y="5"><point/></object>
  <object id="6" x="5" y="5"><polygon points="0,0 10,0 10,10"/></object>
  <object id="7" x="5" y="5"><polyline points="0,0 10,0"/></object>
 </objectgroup>)");
  ASSERT_EQ(map.obstacles.size(), 4u);
  const auto& rect = map.obstacles[0];
  ASSERT_TRUE(rect.shape.is<ObstacleShape::Rectangle>());
  // Rectangles are stored as half sizes: 64 * 1.85 / 2 = 59.2 and 32 * 1.85 / 2 = 29.6.
  EXPECT_FLOAT_EQ(rect.shape.get_if<ObstacleShape::Rectangle>()->value.x, 59.2f);
  EXPECT_FLOAT_EQ(rect.shape.get_if<ObstacleShape::Rectangle>()->value.y, 29.6f);
  // The position is the object's centre, not its top left corner. Pixel (132, 216) gives 1184 +
  // 132 * 1.85 = 1428.2, and -888 - 216 * 1.85 = -1287.6 counted down from the top edge.
  EXPECT_FLOAT_EQ(rect.position.x, 1428.2f);
  EXPECT_FLOAT_EQ(rect.position.y, -1287.6f);
  // A round ellipse becomes a capsule without a straight part: 100 * 1.85 / 2 = 92.5.
  EXPECT_EQ(map.obstacles[1].shape, capsule(92.5f, 0.0f));
  // The radius is half the shorter side, 92.5 / 2, and half_length is half of what the longer side
  // has over it, (185 - 92.5) / 2. The tall and the wide ellipse therefore give equal shapes.
  EXPECT_EQ(map.obstacles[2].shape, capsule(46.25f, 46.25f));
  EXPECT_EQ(map.obstacles[3].shape, capsule(46.25f, 46.25f));
  // The logged number is that of the objects in the layer, including the point, polygon and
  // polyline that yield no obstacle.
  EXPECT_EQ(info_lines(capture), std::vector<std::string>{"Found Walls layer with 7 objects"});
}

TEST(TiledMap, PointLayersAndTheirProperties) {
  CaptureSink capture;
  // Each layer mixes accepted and odd objects: a rectangle among the items is dropped, an id held
  // as text reads as 0, and a second "Items" layer at the end adds to the first one's list.
  Map map = convert(R"(<objectgroup id="1" name="Items">
  <object id="1" x="640" y="480"><properties><property name="id" type="int" value="3"/></properties><point/></object>
  <object id="2" x="0" y="0" width="10" height="10"><properties><property name="id" type="int" value="4"/></properties></object>
  <object id="3" x="0" y="0"><properties><property name="id" value="5"/></properties><point/></object>
 </objectgroup>
 <objectgroup id="2" name="Spawns">
  <object id="4" x="0" y="960"><properties><property name="team" type="int" value="1"/></properties><point/></object>
  <object id="5" x="1280" y="0"><point/></object>
 </objectgroup>
 <objectgroup id="3" name="Monsters">
  <object id="6" x="32" y="64"><properties><property name="id" type="int" value="-1"/></properties><point/></object>
 </objectgroup>
 <objectgroup id="4" name="Buffs">
  <object id="7" x="32" y="64"><properties><property name="id" type="int" value="2"/></properties><point/></object>
 </objectgroup>
 <objectgroup id="5" name="Npcs">
  <object id="8" name="smith" x="32" y="64"><properties><property name="id" type="int" value="1"/></properties><point/></object>
  <object id="9" x="32" y="64" width="5" height="5"/>
 </objectgroup>
 <objectgroup id="6" name="Items">
  <object id="10" x="32" y="64"><properties><property name="id" type="int" value="2"/></properties><point/></object>
 </objectgroup>)");
  // Pixel (640, 480) is the middle of the 1280 × 960 map and so lands exactly on the offset.
  const Vec2 middle{2368, -1776};
  // World position of pixel (32, 64): from the map's centre to its left and top edges, then in by
  // the scaled pixels, with y subtracted because it points down in the file.
  const Vec2 p{2368 - 1184 + 32 * 1.85f, -1776 + 888 - 64 * 1.85f};
  EXPECT_EQ(map.items, (std::vector<SpawnPoint>{{3, middle}, {0, {1184, -888}}, {2, p}}));
  // Opposite corners: (0, 960) is bottom left and (1280, 0) top right. The second spawn has no
  // team property and falls back to team 0.
  EXPECT_EQ(map.spawns, (std::vector<TeamSpawnPoint>{{1, {1184, -2664}}, {0, {3552, -888}}}));
  // The id -1 is cast to an unsigned 32-bit number and wraps to the largest one.
  EXPECT_EQ(map.monsters, (std::vector<SpawnPoint>{{4294967295u, p}}));
  EXPECT_EQ(map.buffs, (std::vector<SpawnPoint>{{2, p}}));
  EXPECT_EQ(map.npcs, (std::vector<SpawnPoint>{{1, p}}));

  auto lines = info_lines(capture);
  // Two lines each for the two Items layers, Monsters and Buffs, one for Spawns, which logs no
  // total, and four for Npcs: a heading, one per object and the total.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Found Items layer with 3 spawn points");
  EXPECT_EQ(lines[1], "Added 2 items to the map");
  EXPECT_EQ(lines[2], "Found Spawns layer with 2 points");
  EXPECT_EQ(lines[3], "Found Monsters layer with 1 spawn points");
  EXPECT_EQ(lines[4], "Added 1 monsters to the map");
  EXPECT_EQ(lines[5], "Found Buffs layer with 1 spawn points");
  EXPECT_EQ(lines[6], "Added 1 buffs to the map");
  EXPECT_EQ(lines[7], "Found npcs layer with 2 spawn points");
  // Only the start of the line is compared, so the rest of the object's debug text may change
  // freely. The rectangle, object 9, is logged as well though it is not added.
  EXPECT_EQ(lines[8].rfind("NPC: Object { id: 8, name: \"smith\"", 0), 0u) << lines[8];
  EXPECT_EQ(lines[9].rfind("NPC: Object { id: 9", 0), 0u) << lines[9];
  EXPECT_EQ(lines[10], "Added 1 npcs to the map");
  EXPECT_EQ(lines[11], "Found Items layer with 1 spawn points");
  EXPECT_EQ(lines[12], "Added 3 items to the map");  // the count is the whole list's
}

TEST(TiledMap, PortalsAndReviveAreas) {
  CaptureSink capture;
  // Objects 1 and 2 are valid portals. Objects 3 to 5 have an empty, absent or int-typed target
  // and each cause a warning, while the point, object 6, is passed over without one.
  Map map = convert(R"(<objectgroup id="1" name="Portals">
  <object id="1" x="100" y="200" width="64" height="32"><properties>
   <property name="target_map" value="bo_forest"/>
   <property name="spawn_x" type="float" value="200"/>
   <property name="spawn_y" type="float" value="-100"/>
  </properties></object>
  <object id="2" x="0" y="0" width="64" height="32"><properties>
   <property name="target_map" value="bo_snow"/>
   <property name="spawn_x" type="int" value="200"/>
  </properties></object>
  <object id="3" x="0" y="0" width="64" height="32"><properties><property name="target_map" value=""/></properties></object>
  <object id="4" x="0" y="0" width="64" height="32"/>
  <object id="5" x="0" y="0" width="64" height="32"><properties><property name="target_map" type="int" value="2"/></properties></object>
  <object id="6" x="0" y="0"><properties><property name="target_map" value="bo_x"/></properties><point/></object>
 </objectgroup>
 <objectgroup id="2" name="Revive">
  <object id="7" x="640" y="480" width="0" height="0"><properties><property name="team" type="int" value="1"/></properties></object>
  <object id="8" x="0" y="0" width="64" height="32"/>
  <object id="9" x="0" y="0"><point/></object>
 </objectgroup>)");
  ASSERT_EQ(map.portals.size(), 2u);
  const Portal& forest = map.portals[0];
  EXPECT_EQ(forest.target_map, "bo_forest");
  EXPECT_FLOAT_EQ(forest.position.x, 1428.2f);
  EXPECT_FLOAT_EQ(forest.position.y, -1287.6f);
  EXPECT_FLOAT_EQ(forest.size.x, 118.4f);
  EXPECT_FLOAT_EQ(forest.size.y, 59.2f);
  // Spawn coordinates are pixels from the map's centre: 2368 + 200 * 1.85 = 2738, and -100 points
  // up in the file, so -1776 + 185 = -1591.
  EXPECT_FLOAT_EQ(forest.spawn_position.x, 2738.0f);
  EXPECT_FLOAT_EQ(forest.spawn_position.y, -1591.0f);
  EXPECT_EQ(map.portals[1].spawn_position, (Vec2{2368, -1776}));  // int-typed spawn_x counts as absent

  ASSERT_EQ(map.revive.size(), 2u);
  // A rectangle without extent is still kept as an area, with its size at zero.
  EXPECT_EQ(map.revive[0], (Revive{1, {2368, -1776}, {0, 0}}));
  EXPECT_EQ(map.revive[1].team_id, 0u);

  EXPECT_EQ(capture.count(Level::Warn, "Found portal with missing target_map attribute. Not rendering"), 3u);
  auto lines = info_lines(capture);
  // Area 8 has its centre at pixel (32, 16), hence 1184 + 59.2 and -888 - 29.6. The point counts
  // among the 3 found but not among the 2 added.
  EXPECT_EQ(lines, (std::vector<std::string>{"Found Portals layer with 6 objects", "Found Revive layer with 3 areas",
                                             "Added revive area for team 1 at Vec2(2368.0, -1776.0)",
                                             "Added revive area for team 0 at Vec2(1243.2, -917.6)",
                                             "Added 2 revive areas to the map"}));
}

TEST(TiledMap, OnlyTopLevelObjectLayersWithExactNamesCount) {
  CaptureSink capture;
  // Decoys surround the two layers that count: a tile layer called "Walls", names in the wrong
  // case, and a group called "Walls" whose own "Walls" layer is nested and so not visited.
  Map map = convert(R"(<tileset firstgid="1" name="t" tilewidth="32" tileheight="32" tilecount="1" columns="1"><image source="t.png" width="32" height="32"/></tileset>
 <layer id="1" name="Walls" width="1" height="1"><data encoding="csv">1</data></layer>
 <objectgroup id="2" name="walls"><object id="1" x="0" y="0" width="10" height="10"/></objectgroup>
 <objectgroup id="3" name="NPCS"><object id="2" x="0" y="0"><point/></object></objectgroup>
 <group id="4" name="Walls">
  <objectgroup id="5" name="Walls"><object id="3" x="0" y="0" width="10" height="10"/></objectgroup>
 </group>
 <objectgroup id="6" name="Walls"><object id="4" x="0" y="0" width="10" height="10"/></objectgroup>
 <objectgroup id="7" name="Walls"><object id="5" x="0" y="0" width="20" height="10"/></objectgroup>)");
  ASSERT_EQ(map.obstacles.size(), 2u);  // the two top-level object layers named "Walls" append
  // 20 × 10 pixels scale to 37 × 18.5, of which the shape keeps the halves. Being second, it also
  // shows that the layers append in file order.
  EXPECT_EQ(map.obstacles[1].shape, ObstacleShape(ObstacleShape::Rectangle{{18.5f, 9.25f}}));
  EXPECT_TRUE(map.npcs.empty());
  EXPECT_EQ(info_lines(capture),
            (std::vector<std::string>{"Found Walls layer with 1 objects", "Found Walls layer with 1 objects"}));
}

TEST(TiledMap, NameIsThePlainFileName) {
  EXPECT_EQ(map_name_from_path("assets/maps/bo_grass.tmx"), "bo_grass.tmx");
  CaptureSink capture;
  // The last component is ".." here and empty for the path ending in a slash; neither can name a
  // map, so each gives "unknown" and one warning.
  EXPECT_EQ(map_name_from_path("assets/maps/.."), "unknown");
  EXPECT_EQ(map_name_from_path("assets/maps/"), "unknown");
  EXPECT_EQ(capture.count(Level::Warn, "Warning: Couldn't extract valid filename from path"), 2u);
}

// Gives each test an asset root of its own with a "maps" folder in it, and removes the whole tree
// afterwards.
class LoadMap : public testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, which keeps the tests of this fixture out of
    // each other's files.
    folder_ = std::filesystem::temp_directory_path() /
              ("tovrin_map_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted earlier run may have left under the same name; a folder that doesn't
    // exist is no error here.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "maps");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and can
  // be read at once. The folder must exist already, since a stream creates none.
  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  std::filesystem::path maps() const { return folder_ / "maps"; }

  std::filesystem::path folder_;
};

TEST_F(LoadMap, ReadsTheFileAndItsTileset) {
  // The tileset is named relative to the map's own folder, so terrain.tsx has to lie beside
  // ok.tmx.
  write("maps/ok.tmx", tmx(R"(<tileset firstgid="1" source="terrain.tsx"/>
 <objectgroup id="1" name="Spawns"><object id="1" x="640" y="480"><point/></object></objectgroup>)"));
  write("maps/terrain.tsx", R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="terrain" tilewidth="32" tileheight="32" tilecount="1" columns="1">
 <image source="terrain.png" width="32" height="32"/>
</tileset>
)");
  auto map = load_map(maps(), "ok.tmx", std::nullopt);
  ASSERT_TRUE(map.has_value()) << map.error().message;
  EXPECT_EQ(map->name, "ok.tmx");
  // Without an offset the map is centred on the origin, and the point at its middle pixel lands on
  // (0, 0).
  EXPECT_EQ(map->spawns, (std::vector<TeamSpawnPoint>{{0, {0, 0}}}));
}

TEST_F(LoadMap, FailuresNameTheReason) {
  write("maps/no_tileset.tmx", tmx(R"(<tileset firstgid="1" source="missing.tsx"/>)"));
  // Two steps up from "maps" lead above folder_, which is the asset root here.
  write("maps/escaping_tileset.tmx", tmx(R"(<tileset firstgid="1" source="../../terrain.tsx"/>)"));
  write("maps/broken.tmx", "<map width=");
  // Covers a file that isn't there, both tileset failures, a name that climbs out of the root, an
  // absolute name and XML that breaks off.
  for (std::string name : std::vector<std::string>{"absent.tmx", "no_tileset.tmx", "escaping_tileset.tmx", "../../outside.tmx",
                           (folder_ / "outside.tmx").string(), "broken.tmx"}) {
    SCOPED_TRACE(name);
    auto map = load_map(maps(), name, Vec2{0, 0});
    ASSERT_FALSE(map.has_value());
    EXPECT_EQ(map.error().message.rfind("Failed to load TMX map: ", 0), 0u) << map.error().message;
    // The message must go on after the prefix, that is, give a reason.
    EXPECT_GT(map.error().message.size(), std::string("Failed to load TMX map: ").size());
  }
}

// The asset root is the folder above "maps": maps and tilesets may sit in sibling folders below it,
// as Tiled lays out projects.
TEST_F(LoadMap, SiblingFoldersBelowTheAssetRootAreFound) {
  std::filesystem::create_directories(folder_ / "tilesets");
  std::filesystem::create_directories(folder_ / "levels");
  write("tilesets/terrain.tsx", "<tileset name=\"t\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"0\" columns=\"0\"/>");
  write("levels/sibling.tmx", tmx(R"(<tileset firstgid="1" source="../tilesets/terrain.tsx"/>)"));
  // The name leaves "maps" but stays below folder_, so it is accepted; the record's name keeps
  // only the last component.
  auto map = load_map(maps(), "../levels/sibling.tmx", std::nullopt);
  ASSERT_TRUE(map.has_value()) << map.error().message;
  EXPECT_EQ(map->name, "sibling.tmx");
}

}  // namespace
