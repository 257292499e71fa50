/*
 * Runs read_map and parse_map from TMX input to the finished Map or to the exact error text. Most
 * successful reads use fixture files below kFixtures, while most faults are short TMX strings
 * given to parse. The FullMap tests share a single Map, read once for the suite, so their indices
 * and expected values must change together with full.tmx. The fault tests are tables that pair an
 * input with the message it must produce, which makes any rewording of a reader's error show up
 * here.
 */
#include "engine/tiled/map.hpp"

#include "engine/tiled/debug.hpp"
#include "engine/tiled/tests/compress.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace engine::tiled {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The build has to define TILED_FIXTURES as the fixture folder. Expected messages and image paths
// are built from this same value, so they hold wherever the folder lies.
const fs::path kFixtures = TILED_FIXTURES;

// The Ground layer every encoding fixture holds: 4 × 3 tiles, with every flip flag somewhere.
const std::vector<TileRef> kGround = {
    {1, {}}, {2, {}}, {3, {}}, {4, {}},
    {5, {}}, {1, {.horizontal = true}}, {2, {.vertical = true}}, {3, {.diagonal = true}},
    {0, {}}, {4, {true, true, true, false}}, {1, {.rotated_hex_120 = true}}, {0, {}},
};

// A one-layer map around the given <data> element, for the in-memory cases.
std::string map_with_data(std::string_view data, uint32_t width = 2, uint32_t height = 2) {
  // The size goes on both the map and its layer, which keeps the two in agreement. At the default
  // 2 × 2 a correct <data> holds 4 tiles, or 16 bytes in binary form. An empty data string leaves
  // the layer without a <data> child.
  return fmt::format(
      R"(<map version="1.10" orientation="orthogonal" width="{0}" height="{1}" tilewidth="16" tileheight="16">
  <layer id="1" name="Ground" width="{0}" height="{1}">{2}</layer>
</map>)",
      width, height, data);
}

// The content comes from the argument; memory.tmx only supplies the folder for relative tilesets
// and the name in front of each error. No root is passed, so tilesets must stay inside kFixtures.
Result<Map> parse(std::string_view tmx) { return parse_map(tmx, kFixtures / "memory.tmx"); }

// Each format is compared with kGround rather than with another format, so a mistake common to all
// six readers would still show.
TEST(ReadMap, EveryTileDataFormatReadsTheSameLayer) {
  for (const char* name : {"csv.tmx", "base64.tmx", "zlib.tmx", "gzip.tmx", "zstd.tmx", "xml.tmx"}) {
    Result<Map> map = read_map(kFixtures / name);
    ASSERT_TRUE(map) << map.error().message;
    ASSERT_EQ(map->layers.size(), 1u) << name;
    const TileLayer* ground = map->layers[0].as<TileLayer>();
    // The pointer has to be checked before the reads below; the assertion ends the test at the
    // first format that fails, and the name tells which one it was.
    ASSERT_NE(ground, nullptr) << name;
    EXPECT_EQ(ground->width, 4u);
    EXPECT_EQ(ground->height, 3u);
    EXPECT_EQ(ground->tiles, kGround) << name;
    // Pins the argument order of at, column first: column 1 of row 2 is index 2 * 4 + 1 = 9 of
    // kGround. Swapped arguments would reach index 1 * 4 + 2 = 6, a different tile.
    EXPECT_EQ(ground->at(1, 2), (TileRef{4, {true, true, true, false}}));
  }
}

// Tests get the shared map only through const references, so none can alter what another sees and
// they may run in any order.
class FullMap : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. A failed ASSERT_TRUE returns from here with the
  // read error reported and map_ still null. On success the value is moved to the heap, where it
  // outlives the local Result.
  static void SetUpTestSuite() {
    Result<Map> read = read_map(kFixtures / "full.tmx");
    ASSERT_TRUE(read) << read.error().message;
    map_ = new Map(std::move(read).value());
  }
  // After a failed read map_ is null, and the delete does nothing.
  static void TearDownTestSuite() { delete map_; }
  static const Map& map() { return *map_; }
  // at() throws on an index past the end, so a fixture with too few layers gives an error instead
  // of an out-of-range read.
  static const Layer& layer(std::size_t i) { return map_->layers.at(i); }

 private:
  static inline Map* map_ = nullptr;
};

TEST_F(FullMap, MapAttributes) {
  EXPECT_EQ(map().version, "1.10");
  EXPECT_EQ(map().orientation, Orientation::Orthogonal);
  EXPECT_EQ(map().render_order, RenderOrder::RightDown);
  EXPECT_EQ(map().width, 4u);
  EXPECT_EQ(map().height, 3u);
  EXPECT_EQ(map().tile_width, 16u);
  EXPECT_EQ(map().tile_height, 16u);
  EXPECT_FALSE(map().infinite);
  EXPECT_EQ(map().next_layer_id, 9u);
  EXPECT_EQ(map().next_object_id, 12u);
  // Color lists red, green, blue and then alpha, whereas the file format puts alpha in front; in
  // the file's notation this value is #203040 or #ff203040.
  EXPECT_EQ(map().background_color, (Color{0x20, 0x30, 0x40, 0xff}));
}

TEST_F(FullMap, PropertiesOfEveryType) {
  const Properties& p = map().properties;
  // The count is asserted before the indexing below. Comparison covers name, value and custom
  // type, and the value's variant alternative counts too: an int32_t -3 would not equal a float
  // -3. That is why the expected values spell out their types.
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p[0], (Property{"title", std::string("Old Mill"), ""}));
  EXPECT_EQ(p[1], (Property{"lvl_range", std::string("1-5"), ""}));
  EXPECT_EQ(p[2], (Property{"motto", std::string("first line\nsecond line"), ""}));
  EXPECT_EQ(p[3], (Property{"danger", int32_t{-3}, ""}));
  EXPECT_EQ(p[4], (Property{"gravity", 9.75f, ""}));
  EXPECT_EQ(p[5], (Property{"safe", true, ""}));
  EXPECT_EQ(p[6], (Property{"fog", Color{0x11, 0x22, 0x33, 0x80}, ""}));
  EXPECT_EQ(p[7], (Property{"music", FileRef{"../music/mill.ogg"}, ""}));
  EXPECT_EQ(p[8], (Property{"boss", ObjectRef{7}, ""}));
  // The class name "Area" belongs to the Property, not to the ClassValue, which holds just the
  // members. Members are compared as a vector, so their order in the file counts as well.
  const Property inner{"area", ClassValue{{{"radius", 2.5f, ""}}}, "Area"};
  EXPECT_EQ(p[9], (Property{"spawn_rule", ClassValue{{{"count", int32_t{4}, ""}, inner}}, "SpawnRule"}));

  ASSERT_NE(property_as<std::string>(p, "title"), nullptr);
  EXPECT_EQ(*property_as<std::string>(p, "title"), "Old Mill");
  // A wrong type and an absent name both give nullptr, so a caller who must tell them apart needs
  // find_property.
  EXPECT_EQ(property_as<std::string>(p, "danger"), nullptr);  // an int, not a string
  EXPECT_EQ(property_as<int32_t>(p, "absent"), nullptr);
}

TEST_F(FullMap, EmbeddedAndExternalTilesets) {
  ASSERT_EQ(map().tilesets.size(), 2u);
  const Tileset& tiles = map().tilesets[0];
  EXPECT_EQ(tiles.first_gid, 1u);
  // An empty source is what marks a tileset as embedded in the map; the external one below keeps
  // the source text.
  EXPECT_EQ(tiles.source, "");
  EXPECT_EQ(tiles.name, "tiles");
  EXPECT_EQ(tiles.tile_width, 16u);
  EXPECT_EQ(tiles.tile_height, 16u);
  EXPECT_EQ(tiles.spacing, 1u);
  EXPECT_EQ(tiles.margin, 2u);
  EXPECT_EQ(tiles.tile_count, 5u);
  EXPECT_EQ(tiles.columns, 5u);
  ASSERT_TRUE(tiles.image);
  // source is the text as written, while path is that text joined to the folder of the file that
  // names the image. Code that opens the image needs path.
  EXPECT_EQ(tiles.image->source, "tiles.png");
  EXPECT_EQ(tiles.image->path, kFixtures / "tiles.png");
  EXPECT_EQ(tiles.image->width, 80u);
  EXPECT_EQ(tiles.image->height, 16u);
  EXPECT_EQ(tiles.image->transparent, (Color{0xff, 0x00, 0xff, 0xff}));
  EXPECT_EQ(tiles.properties, (Properties{{"solid", false, ""}}));
  // The list can be shorter than tile_count, here 1 entry against 5 tiles, so an index into it is
  // not a tile id: the entry at index 0 has id 3.
  ASSERT_EQ(tiles.tiles.size(), 1u);
  EXPECT_EQ(tiles.tiles[0].id, 3u);
  // The tile's solid=true stands beside the tileset's solid=false. The reader does not merge the
  // two, so a caller wanting a fallback has to look in both places.
  EXPECT_EQ(tiles.tiles[0].properties, (Properties{{"solid", true, ""}}));

  // An external tileset's image is relative to the tsx file, not to the map.
  const Tileset& terrain = map().tilesets[1];
  // Gids run on from the first tileset: it starts at 1 and has 5 tiles, so the next free gid is 6.
  EXPECT_EQ(terrain.first_gid, 6u);
  EXPECT_EQ(terrain.source, "tilesets/terrain.tsx");
  EXPECT_EQ(terrain.name, "terrain");
  EXPECT_EQ(terrain.tile_count, 4u);
  EXPECT_EQ(terrain.columns, 2u);
  ASSERT_TRUE(terrain.image);
  EXPECT_EQ(terrain.image->path, kFixtures / "tilesets" / "terrain.png");
  EXPECT_EQ(terrain.properties, (Properties{{"biome", std::string("grassland"), ""}}));
  ASSERT_EQ(terrain.tiles.size(), 1u);
  EXPECT_EQ(terrain.tiles[0].type, "water");
  EXPECT_EQ(terrain.tiles[0].properties, (Properties{{"slow", 0.5f, ""}}));

  // Checks both sides of the boundary between first gids 1 and 6. Gid 0 is the empty tile and
  // belongs to no tileset, 5 is the last tile of the first one, 6 opens the second, and 9 is its
  // last, as 6 + 4 - 1 = 9.
  EXPECT_EQ(tileset_for(map(), 0), nullptr);
  EXPECT_EQ(tileset_for(map(), 5), &tiles);
  EXPECT_EQ(tileset_for(map(), 6), &terrain);
  EXPECT_EQ(tileset_for(map(), 9), &terrain);
}

TEST_F(FullMap, TopLevelLayersInFileOrderWithTheirAttributes) {
  std::vector<std::string> names;
  for (const Layer& l : map().layers) names.push_back(l.name);
  // Layers of different kinds share one list in file order. The children of the group "Decor" do
  // not appear here.
  EXPECT_EQ(names, (std::vector<std::string>{"Ground", "Walls", "Shapes", "Sky", "Decor"}));

  const Layer& ground = layer(0);
  EXPECT_EQ(ground.id, 1u);
  EXPECT_FALSE(ground.visible);
  // Exact float comparison works for these values because 0.5, 3 and -2.5 have exact binary forms.
  EXPECT_EQ(ground.opacity, 0.5f);
  EXPECT_EQ(ground.offset_x, 3.0f);
  EXPECT_EQ(ground.offset_y, -2.5f);
  EXPECT_EQ(ground.tint, (Color{0xc0, 0xff, 0xee, 0xff}));
  EXPECT_EQ(ground.properties, (Properties{{"z", int32_t{1}, ""}}));
  const TileLayer* tiles = ground.as<TileLayer>();
  ASSERT_NE(tiles, nullptr);
  // Gid 6 is the first tile of the external tileset, so this one layer draws on both. In the next
  // line the flip is split off into its own flag and the gid is the plain 5.
  EXPECT_EQ(tiles->at(0, 1), (TileRef{6, {}}));
  EXPECT_EQ(tiles->at(3, 2), (TileRef{5, {.horizontal = true}}));

  const Layer& walls = layer(1);
  EXPECT_TRUE(walls.visible);
  EXPECT_EQ(walls.opacity, 1.0f);
  // A layer without a tint holds nullopt, which stays distinct from an explicit white.
  EXPECT_EQ(walls.tint, std::nullopt);
  const ObjectLayer* objects = walls.as<ObjectLayer>();
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(objects->color, (Color{0xa0, 0xa0, 0xa4, 0xff}));
  EXPECT_EQ(objects->draw_order, DrawOrder::Index);
  // Together with the line above, this covers both draw orders.
  EXPECT_EQ(layer(2).as<ObjectLayer>()->draw_order, DrawOrder::TopDown);

  const ImageLayer* sky = layer(3).as<ImageLayer>();
  ASSERT_NE(sky, nullptr);
  // The offset is read from the Layer, not from the ImageLayer inside it: what layers have in
  // common sits on the outer type.
  EXPECT_EQ(layer(3).offset_x, 5.0f);
  ASSERT_TRUE(sky->image);
  EXPECT_EQ(sky->image->source, "tiles.png");
  EXPECT_TRUE(sky->repeat_x);
  EXPECT_FALSE(sky->repeat_y);
}

// Children live in the group's own vector, so code that walks map.layers has to descend into
// groups to meet them. The last checks follow a group inside a group down to the tile layer with
// id 8.
TEST_F(FullMap, GroupLayersHoldTheirChildren) {
  const Layer& decor = layer(4);
  EXPECT_EQ(decor.opacity, 0.75f);
  const GroupLayer* group = decor.as<GroupLayer>();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->layers.size(), 2u);
  EXPECT_EQ(group->layers[0].name, "Spawns");
  EXPECT_EQ(group->layers[0].as<ObjectLayer>()->objects.size(), 1u);
  const GroupLayer* inner = group->layers[1].as<GroupLayer>();
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->layers.size(), 1u);
  EXPECT_EQ(inner->layers[0].id, 8u);
  EXPECT_EQ(inner->layers[0].as<TileLayer>()->at(1, 1).gid, 5u);
}

TEST_F(FullMap, ObjectsAndEveryShape) {
  const std::vector<Object>& walls = layer(1).as<ObjectLayer>()->objects;
  ASSERT_EQ(walls.size(), 2u);
  const Object& fence = walls[0];
  EXPECT_EQ(fence.id, 1u);
  EXPECT_EQ(fence.name, "fence");
  EXPECT_EQ(fence.type, "wall");
  EXPECT_EQ(fence.x, 100.0f);
  EXPECT_EQ(fence.y, 200.0f);
  EXPECT_EQ(fence.width, 64.0f);
  EXPECT_EQ(fence.height, 32.0f);
  EXPECT_EQ(fence.rotation, 0.0f);
  EXPECT_TRUE(fence.visible);
  // An object that shows no tile holds an empty TileRef, and one without a shape of its own counts
  // as a Rectangle.
  EXPECT_TRUE(fence.tile.empty());
  EXPECT_TRUE(std::holds_alternative<Rectangle>(fence.shape));
  EXPECT_TRUE(std::holds_alternative<Ellipse>(walls[1].shape));
  EXPECT_EQ(walls[1].y, 9.5f);
  // Size and rotation stay on the Object for an ellipse too; the shape only says how to read them.
  EXPECT_EQ(walls[1].width, 100.0f);
  EXPECT_EQ(walls[1].height, 50.0f);
  EXPECT_EQ(walls[1].rotation, 45.0f);

  const std::vector<Object>& shapes = layer(2).as<ObjectLayer>()->objects;
  ASSERT_EQ(shapes.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<Point>(shapes[0].shape));
  EXPECT_EQ(shapes[0].type, "marker");  // written as "class"
  EXPECT_EQ(shapes[0].properties, (Properties{{"team", int32_t{2}, ""}}));

  const auto* polygon = std::get_if<Polygon>(&shapes[1].shape);
  ASSERT_NE(polygon, nullptr);
  // Points are offsets from the object's own x and y, not map coordinates, and may be negative.
  // Their order is the drawing order, so it must be kept.
  EXPECT_EQ(polygon->points, (std::vector<Vec2>{{0, 0}, {16, 0}, {16, -8.5f}}));
  EXPECT_FALSE(shapes[1].visible);

  const auto* polyline = std::get_if<Polyline>(&shapes[2].shape);
  ASSERT_NE(polyline, nullptr);
  EXPECT_EQ(polyline->points, (std::vector<Vec2>{{0, 0}, {4, 4}, {-3, 10}}));

  const auto* text = std::get_if<Text>(&shapes[3].shape);
  ASSERT_NE(text, nullptr);
  // The line break inside the text has to survive the read.
  EXPECT_EQ(text->text, "Welcome,\ntraveller");

  // A tile object also reports the shape Rectangle, so tell it apart by its tile and not by its
  // shape. Its gid is split into number and flip flags just as in a tile layer.
  EXPECT_EQ(shapes[4].tile, (TileRef{6, {.horizontal = true}}));
  EXPECT_TRUE(std::holds_alternative<Rectangle>(shapes[4].shape));
}

TEST_F(FullMap, ObjectDebugRendering) {
  const Object& spawn = layer(2).as<ObjectLayer>()->objects[0];
  // Pins the debug format: whole floats print without a fraction, as in "x: 32", strings are
  // quoted, and properties give the type before the value.
  EXPECT_EQ(fmt::format("{}", spawn),
            "Object { id: 3, name: \"spawn\", type: \"marker\", x: 32, y: 16, width: 0, height: 0, rotation: 0, "
            "visible: true, tile: 0, shape: Point, properties: { team: int 2 } }");
  // A class prints its members recursively, with the custom type name after the word "class".
  EXPECT_EQ(fmt::format("{}", map().properties[9]),
            "spawn_rule: class SpawnRule { count: int 4, area: class Area { radius: float 2.5 } }");
}

// An infinite map fills chunks and leaves tiles empty, so code that reads only tiles would see
// nothing. Each chunk has its own position and size, the position may be negative, and its tiles
// are stored row by row: 2 × 2 gives 4 tiles, 2 × 1 gives 2.
TEST(ReadMap, InfiniteMapsKeepTheirChunks) {
  Result<Map> map = read_map(kFixtures / "infinite.tmx");
  ASSERT_TRUE(map) << map.error().message;
  EXPECT_TRUE(map->infinite);
  const TileLayer* ground = map->layers.at(0).as<TileLayer>();
  ASSERT_NE(ground, nullptr);
  EXPECT_TRUE(ground->tiles.empty());
  ASSERT_EQ(ground->chunks.size(), 2u);
  EXPECT_EQ(ground->chunks[0],
            (Chunk{-16, 0, 2, 2, {{1, {}}, {2, {}}, {3, {}}, {4, {}}}}));
  EXPECT_EQ(ground->chunks[1], (Chunk{0, 16, 2, 1, {{5, {}}, {1, {.vertical = true}}}}));
}

TEST(ReadMap, MissingExternalTilesetFails) {
  Result<Map> map = read_map(kFixtures / "missing_tileset.tmx");
  ASSERT_FALSE(map);
  const std::string file = (kFixtures / "missing_tileset.tmx").generic_string();
  // The message goes from the outside in: the map file, the tileset element, the source as
  // written, then the resolved path and the system's reason. Both the map to correct and the path
  // that was tried can be read from it.
  EXPECT_EQ(map.error().message,
            file + ": <tileset firstgid=\"1\">: external tileset \"tilesets/nowhere.tsx\": " +
                (kFixtures / "tilesets/nowhere.tsx").generic_string() +
                ": cannot read file (No such file or directory)");
}

TEST(ReadMap, MissingMapFileFails) {
  Result<Map> map = read_map(kFixtures / "nowhere.tmx");
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().message, (kFixtures / "nowhere.tmx").generic_string() +
                                     ": cannot read file (No such file or directory)");
  // A path that exists but is no regular file must give an error too.
  EXPECT_FALSE(read_map(kFixtures));  // a folder
}

// The sources below all name files that exist; they are refused for where they point. Without an
// asset root the map's own folder is the root.
TEST(ReadMap, TilesetSourcesOutsideTheAssetFolderAreRefused) {
  struct Case {
    std::string source;
    std::string_view problem;
  };
  // This file lies below kFixtures, yet an absolute source is refused for its form alone.
  const std::string absolute = (kFixtures / "tilesets" / "terrain.tsx").generic_string();
  const Case cases[] = {
      {absolute, "is an absolute path"},
      {"../tilesets/terrain.tsx", "leads out of the asset folder"},
      {"inner/../../tilesets/terrain.tsx", "leads out of the asset folder"},
      {"", "is empty"},
  };
  for (const Case& c : cases) {
    const std::string tmx = fmt::format(
        R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" source="{}"/></map>)",
        c.source);
    // The map is placed in the folder "sub", which becomes the root as none is passed.
    // "../tilesets" climbs out of it at once; "inner/../../tilesets" goes down one step, back up,
    // and then out, so looking at the start of the source would not be enough.
    Result<Map> map = parse_map(tmx, kFixtures / "sub" / "memory.tmx");
    ASSERT_FALSE(map) << c.source;
    EXPECT_EQ(map.error().message,
              fmt::format("{}: <tileset firstgid=\"1\">: the tileset source \"{}\" {}; refused",
                          (kFixtures / "sub" / "memory.tmx").generic_string(), c.source, c.problem));
  }

  // Going down and back up again stays inside.
  Result<Map> inside = parse_map(
      R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" source="x/../tilesets/terrain.tsx"/></map>)",
      kFixtures / "memory.tmx");
  ASSERT_TRUE(inside) << inside.error().message;
  EXPECT_EQ(inside->tilesets.at(0).name, "terrain");

  // Maps and tilesets in sibling folders below the asset root, as Tiled lays out projects.
  for (const std::string_view source : {"../tilesets/terrain.tsx", "inner/../../tilesets/terrain.tsx"}) {
    const std::string tmx = fmt::format(
        R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" source="{}"/></map>)", source);
    // Passing kFixtures as the root moves the limit up one folder. From "sub", "../tilesets" now
    // lands in kFixtures/tilesets, so the same sources that were refused above are read.
    Result<Map> sibling = parse_map(tmx, kFixtures / "sub" / "memory.tmx", kFixtures);
    ASSERT_TRUE(sibling) << sibling.error().message;
    EXPECT_EQ(sibling->tilesets.at(0).name, "terrain");
  }
  // A second ".." climbs above kFixtures itself: the wider root still sets a limit.
  Result<Map> above = parse_map(
      R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" source="../../tilesets/terrain.tsx"/></map>)",
      kFixtures / "sub" / "memory.tmx", kFixtures);
  ASSERT_FALSE(above);
  EXPECT_NE(above.error().message.find("leads out of the asset folder; refused"), std::string::npos);
}

// Each row breaks a 2 × 2 layer, which needs 4 tiles or 16 bytes, in one way. Five gids make 20
// bytes and three make 12, so the binary rows cover both too much and too little data.
TEST(ParseMap, LayerDataFaultsNameTheFileAndLayer) {
  const std::string where = (kFixtures / "memory.tmx").generic_string() + ": <layer id=\"1\" name=\"Ground\">: ";
  struct Case {
    std::string data;
    std::string error;
  };
  // Too few tiles are reported with their number, too many only as "more than": the <tile> row
  // with five entries and the zlib row with 20 bytes name the limit and no total. The bracketed
  // zlib reason is the library's own text.
  const Case cases[] = {
      {R"(<data encoding="csv">1,2,3</data>)", "csv tile data holds 3 tiles, expected 4 (2 × 2)"},
      {fmt::format(R"(<data encoding="base64" compression="zlib">{}</data>)",
                   testing::encode({1, 2, 3, 4, 5}, Compression::Zlib)),
       "zlib tile data decompresses to more than 16 bytes"},
      {fmt::format(R"(<data encoding="base64" compression="zstd">{}</data>)",
                   testing::encode({1, 2, 3}, Compression::Zstd)),
       "zstd tile data holds 12 bytes, expected 16 bytes (2 × 2 tiles)"},
      {R"(<data encoding="base64" compression="zlib">AAAAAAAA</data>)",
       "zlib tile data is corrupt (unknown compression method)"},
      {R"(<data encoding="base64" compression="lzma">AAAA</data>)", "unknown tile data compression \"lzma\""},
      {R"(<data encoding="hex">00</data>)", "unknown tile data encoding \"hex\""},
      {R"(<data compression="zlib"></data>)", "tile data without encoding cannot be compressed"},
      {R"(<data><tile gid="1"/><tile/><tile/></data>)", "tile data holds 3 tiles, expected 4 (2 × 2)"},
      {R"(<data><tile/><tile/><tile/><tile/><tile/></data>)", "tile data holds more than 4 tiles (2 × 2)"},
      {"", "the tile layer has no <data>"},
  };
  for (const Case& c : cases) {
    Result<Map> map = parse(map_with_data(c.data));
    ASSERT_FALSE(map) << c.data;
    EXPECT_EQ(map.error().message, where + c.error);
  }
}

// Covers faults outside tile data, from broken XML to single attributes. The message names the
// nearest element, with identifying attributes where it has them, so an object is found by its id
// even when its group has none.
TEST(ParseMap, DocumentFaults) {
  const std::string file = (kFixtures / "memory.tmx").generic_string() + ": ";
  struct Case {
    std::string tmx;
    std::string error;
  };
  const Case cases[] = {
      {"<map width=\"1\">\n  <layer>\n</map>",
       "not valid XML at line 3, column 3: Start-end tags mismatch"},
      {"", "not valid XML at line 1, column 1: No document element found"},
      {R"(<tileset name="x"/>)", "the document is <tileset>, expected <map>"},
      {R"(<map width="1" height="1" tilewidth="16"/>)", "<map>: the attribute tileheight is missing"},
      {R"(<map width="-1" height="1" tilewidth="16" tileheight="16"/>)",
       "<map>: width=\"-1\" is not a whole number of at least 0"},
      {R"(<map width="1" height="1" tilewidth="16" tileheight="16" orientation="round"/>)",
       "<map>: unknown orientation \"round\""},
      {R"(<map width="1" height="1" tilewidth="16" tileheight="16" backgroundcolor="#12"/>)",
       "<map>: backgroundcolor=\"#12\" is not a colour (#RRGGBB or #AARRGGBB)"},
      {R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="0" name="t"/></map>)",
       "<tileset firstgid=\"0\" name=\"t\">: firstgid must be at least 1"},
      {R"(<map width="1" height="1" tilewidth="16" tileheight="16"><objectgroup id="2"><object id="4" x="1e999"/></objectgroup></map>)",
       "<object id=\"4\">: x=\"1e999\" is not a number"},
      {R"(<map width="1" height="1" tilewidth="16" tileheight="16"><objectgroup><object id="4" visible="maybe"/></objectgroup></map>)",
       "<object id=\"4\">: visible=\"maybe\" is not 0 or 1"},
      {R"(<map width="1" height="1" tilewidth="16" tileheight="16"><objectgroup><object id="5" x="1"><polygon points="0,0 4"/></object></objectgroup></map>)",
       "<object id=\"5\">: <polygon> point \"4\" is not x,y"},
      {R"(<map width="1" height="1" tilewidth="16" tileheight="16"><objectgroup><object id="6" template="door.tx"/></objectgroup></map>)",
       "<object id=\"6\">: the object uses the template \"door.tx\"; templates are not supported, detach it"},
  };
  for (const Case& c : cases) {
    Result<Map> map = parse(c.tmx);
    ASSERT_FALSE(map) << c.tmx;
    EXPECT_EQ(map.error().message, file + c.error);
  }
}

// Messages name the property and its declared type, since <map> alone would not say which of many
// properties is wrong.
TEST(ParseMap, PropertyFaults) {
  const std::string file = (kFixtures / "memory.tmx").generic_string() + ": <map>: ";
  struct Case {
    std::string property;
    std::string error;
  };
  // 2147483648 is one more than the largest int32_t, 2147483647, so it checks the range and not
  // the syntax. The lower end, -2147483648, is valid and is read further down.
  const Case cases[] = {
      {R"(<property name="id" type="int" value="4.5"/>)",
       "property \"id\" of type int: \"4.5\" is not a 32-bit whole number"},
      {R"(<property name="id" type="int" value="2147483648"/>)",
       "property \"id\" of type int: \"2147483648\" is not a 32-bit whole number"},
      {R"(<property name="f" type="float" value="fast"/>)", "property \"f\" of type float: \"fast\" is not a number"},
      {R"(<property name="b" type="bool" value="yes"/>)", "property \"b\" of type bool: \"yes\" is not true or false"},
      {R"(<property name="c" type="color" value="red"/>)",
       "property \"c\" of type color: \"red\" is not a colour (#RRGGBB or #AARRGGBB)"},
      {R"(<property name="o" type="object" value="-1"/>)", "property \"o\" of type object: \"-1\" is not an object id"},
      {R"(<property name="v" type="vector" value="1,2"/>)", "property \"v\" has the unknown type \"vector\""},
  };
  for (const Case& c : cases) {
    Result<Map> map = parse(fmt::format(
        R"(<map width="1" height="1" tilewidth="16" tileheight="16"><properties>{}</properties></map>)", c.property));
    ASSERT_FALSE(map) << c.property;
    EXPECT_EQ(map.error().message, file + c.error);
  }

  // Values that read: a negative int keeps its sign, an unset colour and object read as empty.
  Result<Map> map = parse(
      R"(<map width="1" height="1" tilewidth="16" tileheight="16"><properties>
           <property name="id" type="int" value="-2147483648"/>
           <property name="c" type="color" value=""/>
           <property name="o" type="object" value="0"/>
           <property name="s"/>
         </properties></map>)");
  ASSERT_TRUE(map) << map.error().message;
  // The minimum is written as a subtraction because the literal 2147483648 does not fit a 32-bit
  // int. The unset colour has alpha 0, unlike a default Color with its alpha of 255, and a
  // property without type or value is an empty string.
  EXPECT_EQ(map->properties, (Properties{{"id", int32_t{-2147483647 - 1}, ""},
                                         {"c", Color{0, 0, 0, 0}, ""},
                                         {"o", ObjectRef{0}, ""},
                                         {"s", std::string(), ""}}));
}

TEST(ParseMap, ImageLayerWhoseImageWasCleared) {
  Result<Map> map = parse(
      R"(<map width="1" height="1" tilewidth="16" tileheight="16"><imagelayer id="1" name="Sky"><image source=""/></imagelayer></map>)");
  ASSERT_TRUE(map) << map.error().message;
  // An empty source means no image and is not an error, unlike an empty tileset source. The layer
  // itself is kept, so users of ImageLayer must test image before using it.
  EXPECT_EQ(map->layers.at(0).as<ImageLayer>()->image, std::nullopt);
}

// Both inputs are well-formed XML, so the refusal comes from the readers' own limits on nesting
// and not from a mismatch of tags. Groups and class properties are tested apart because they nest
// through different elements.
TEST(ParseMap, NestingTooDeepIsRefused) {
  std::string groups;
  for (int i = 0; i < 100; ++i) groups += "<group>";
  for (int i = 0; i < 100; ++i) groups += "</group>";
  Result<Map> map = parse(fmt::format(R"(<map width="1" height="1" tilewidth="16" tileheight="16">{}</map>)", groups));
  ASSERT_FALSE(map);
  // Only part of the message is matched, which leaves its beginning and end open.
  EXPECT_THAT(map.error().message, HasSubstr("group layers nest too deeply"));

  std::string classes = R"(<property name="leaf" value="x"/>)";
  for (int i = 0; i < 100; ++i) {
    // Builds from the inside out: each pass wraps the text so far in another class, so "leaf" ends
    // up innermost, directly within c0, and c99 is the outermost.
    classes = fmt::format(R"(<property name="c{}" type="class"><properties>{}</properties></property>)", i, classes);
  }
  map = parse(fmt::format(
      R"(<map width="1" height="1" tilewidth="16" tileheight="16"><properties>{}</properties></map>)", classes));
  ASSERT_FALSE(map);
  EXPECT_THAT(map.error().message, HasSubstr("nests classes too deeply"));
}

}  // namespace
}  // namespace engine::tiled
