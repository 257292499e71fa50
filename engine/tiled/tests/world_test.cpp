/*
 * Checks that world files become a World with its maps in file order, or an error that starts with
 * the world's path. Most tests hand JSON text straight to parse_world, where the path argument
 * need not exist: it supplies the error prefix and the folder that map names are resolved against.
 * read_world is used with fixture files to cover reading from disk. Error messages are mostly
 * compared in full, so their wording is part of what these tests hold fixed.
 */
#include "engine/tiled/world.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>

namespace engine::tiled {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = TILED_FIXTURES;

TEST(ReadWorld, ReadsTheMapEntriesInFileOrder) {
  Result<World> world = read_world(kFixtures / "arena.world");
  ASSERT_TRUE(world) << world.error().message;
  EXPECT_EQ(world->path, kFixtures / "arena.world");
  EXPECT_EQ(world->type, "world");
  EXPECT_FALSE(world->only_show_adjacent_maps);
  // File names stay as written in the world, not joined to its folder, and positions may be
  // negative.
  EXPECT_EQ(world->maps, (std::vector<WorldMap>{{"csv.tmx", 0, 0, 64, 48}, {"regions/full.tmx", -64, 1280, 64, 48}}));
}

TEST(ParseWorld, OptionalPartsMayBeLeftOut) {
  Result<World> world = parse_world(R"({"maps": [{"fileName": "a.tmx", "x": 5, "y": -7}], "onlyShowAdjacentMaps": true})",
                                    "w.world");
  ASSERT_TRUE(world) << world.error().message;
  EXPECT_EQ(world->type, "");
  EXPECT_TRUE(world->only_show_adjacent_maps);
  // A missing width or height stays nullopt, which keeps it distinct from a written 0; x and y
  // have no such fallback and are required.
  EXPECT_EQ(world->maps, (std::vector<WorldMap>{{"a.tmx", 5, -7, std::nullopt, std::nullopt}}));

  // An empty list and a missing "maps" key both give a valid world without maps.
  for (std::string_view empty : {R"({"maps": []})", "{}"}) {
    Result<World> none = parse_world(empty, "w.world");
    ASSERT_TRUE(none) << empty;
    EXPECT_TRUE(none->maps.empty());
  }
}

// Map names are checked when the world is read, before anything opens the maps.
TEST(ParseWorld, MapFileNamesOutsideTheWorldFolderAreRefused) {
  struct Case {
    std::string_view file_name;
    std::string_view problem;
  };
  // The third name enters maps, returns to the world's folder with the first "..", and leaves it
  // with the second.
  const Case cases[] = {
      {"/etc/passwd", "is an absolute path"},
      {"../secret.tmx", "leads out of the asset folder"},
      {"maps/../../secret.tmx", "leads out of the asset folder"},
      {"..", "leads out of the asset folder"},
      {"", "is empty"},
  };
  for (const Case& c : cases) {
    // The bad name comes second, after a good entry, which shows that the message carries the
    // right index and that one bad name refuses the whole world. No root is passed, so climbing
    // out of the world's own folder is refused. Doubled braces are fmt's escape for literal ones.
    Result<World> world = parse_world(
        fmt::format(R"({{"maps": [{{"fileName": "ok.tmx", "x": 0, "y": 0}}, {{"fileName": "{}", "x": 0, "y": 0}}]}})",
                    c.file_name),
        "maps/arena.world");
    ASSERT_FALSE(world) << c.file_name;
    EXPECT_EQ(world.error().message,
              fmt::format("maps/arena.world: maps[1] (\"{}\"): the map file name {}; refused", c.file_name, c.problem));
  }
  // A ".." is fine as long as the path stays inside: this one resolves to b.tmx beside the world.
  Result<World> inside = parse_world(R"({"maps": [{"fileName": "a/../b.tmx", "x": 0, "y": 0}]})", "w.world");
  EXPECT_TRUE(inside);
  // Below an asset root, a world may name maps in a sibling folder, never above the root.
  const std::string_view sibling = R"({"maps": [{"fileName": "../levels/b.tmx", "x": 0, "y": 0}]})";
  // From assets/worlds the name resolves to assets/levels/b.tmx, still under the root. From
  // assets, one folder higher, the same name resolves to levels/b.tmx, outside it.
  EXPECT_TRUE(parse_world(sibling, "assets/worlds/w.world", "assets"));
  EXPECT_FALSE(parse_world(sibling, "assets/w.world", "assets"));
}

// Tiled's pattern worlds place maps by regular expressions; the game refuses them rather than
// reading an empty world.
TEST(ParseWorld, PatternWorldsAreRefused) {
  Result<World> patterns = parse_world(
      R"({"patterns": [{"regexp": "map_(\\d+)_(\\d+)\\.tmx", "multiplierX": 640, "multiplierY": 480}], "type": "world"})",
      "w.world");
  ASSERT_FALSE(patterns);
  EXPECT_EQ(patterns.error().message,
            "w.world: the world places maps by \"patterns\", which the game does not read; list its maps under \"maps\"");
  // An empty pattern list places no maps, so nothing is lost by accepting it.
  EXPECT_TRUE(parse_world(R"({"maps": [], "patterns": []})", "w.world"));
}

// A placement holding a list nested thirty thousand deep is refused by its kind, without writing
// it out (which would recurse as deep as it is nested).
TEST(ParseWorld, DeeplyNestedPlacementsAreNoStackOverflow) {
  const std::string deep = std::string(30000, '[') + std::string(30000, ']');
  for (const char* key : {"x", "y", "width", "height"}) {
    // For "x" and "y" the key appears twice in the object. The JSON parser keeps the later value,
    // so the deep list replaces the 0.
    const std::string json = fmt::format(R"({{"maps": [{{"fileName": "a.tmx", "x": 0, "y": 0, "{}": {}}}]}})", key, deep);
    Result<World> world = parse_world(json, "w.world");
    ASSERT_FALSE(world) << key;
    EXPECT_EQ(world.error().message,
              fmt::format(R"(w.world: maps[0] ("a.tmx"): "{}" is a list, not a 32-bit whole number)", key));
  }
  // The same depth built from objects, {"a":{"a":…0}}, covers the other kind of value that is
  // named instead of written out.
  std::string nested;
  for (int i = 0; i < 30000; ++i) nested += R"({"a":)";
  nested += "0" + std::string(30000, '}');
  Result<World> world = parse_world(fmt::format(R"({{"maps": [{{"fileName": "a.tmx", "x": {}, "y": 0}}]}})", nested), "w.world");
  ASSERT_FALSE(world);
  EXPECT_EQ(world.error().message, R"(w.world: maps[0] ("a.tmx"): "x" is an object, not a 32-bit whole number)");
}

TEST(ParseWorld, Faults) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  // The map name joins the message only once it has been read, so an entry without "fileName" is
  // known by index alone. 1.5 fails as a fraction, 4294967296 as too large for int32_t, and "0" as
  // text, shown with its quotes.
  const Case cases[] = {
      {"{\"maps\": [", "w.world: not valid JSON"},
      {"[]", "w.world: the world is not a JSON object"},
      {R"({"maps": {}})", "w.world: \"maps\" is not a list"},
      {R"({"maps": [3]})", "w.world: maps[0] is not an object"},
      {R"({"maps": [{"x": 0, "y": 0}]})", "w.world: maps[0] has no \"fileName\" text"},
      {R"({"maps": [{"fileName": "a.tmx", "x": 0}]})", "w.world: maps[0] (\"a.tmx\") has no \"y\""},
      {R"({"maps": [{"fileName": "a.tmx", "x": 1.5, "y": 0}]})",
       "w.world: maps[0] (\"a.tmx\"): \"x\" is 1.5, not a 32-bit whole number"},
      {R"({"maps": [{"fileName": "a.tmx", "x": 0, "y": 0, "width": 4294967296}]})",
       "w.world: maps[0] (\"a.tmx\"): \"width\" is 4294967296, not a 32-bit whole number"},
      {R"({"maps": [{"fileName": "a.tmx", "x": "0", "y": 0}]})",
       "w.world: maps[0] (\"a.tmx\"): \"x\" is \"0\", not a 32-bit whole number"},
      {R"({"type": 1})", "w.world: \"type\" is not a string"},
      {R"({"onlyShowAdjacentMaps": 0})", "w.world: \"onlyShowAdjacentMaps\" is not true or false"},
  };
  for (const Case& c : cases) {
    Result<World> world = parse_world(c.json, "w.world");
    ASSERT_FALSE(world) << c.json;
    EXPECT_EQ(world.error().message, c.error);
  }
}

TEST(ReadWorld, MissingFileFails) {
  Result<World> world = read_world(kFixtures / "nowhere.world");
  ASSERT_FALSE(world);
  // The file error comes back unchanged from read_world, with the system's own wording in
  // parentheses.
  EXPECT_EQ(world.error().message,
            (kFixtures / "nowhere.world").generic_string() + ": cannot read file (No such file or directory)");
}

}  // namespace
}  // namespace engine::tiled
