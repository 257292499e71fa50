/*
 * Tests the map plugin in a real app, driven by hand one update at a time. MapApp runs the whole
 * plugin on a folder, either the shipped maps or small files that WorldFiles writes to a temporary
 * folder, and records a fatal stop instead of ending the process. Membership leaves the plugin out
 * and registers update_entity_maps directly on two hand-made maps, so that marker and table
 * changes can be watched step by step.
 */
#include "core/map/plugin.hpp"

#include "core/collisions/collider.hpp"
#include "core/collisions/event.hpp"
#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using engine::Vec2;
using engine::log::CaptureSink;
using engine::log::Level;
using mechanics_core::collisions::Collider;
using mechanics_core::collisions::ColliderShape;
using mechanics_core::collisions::Static;
using mechanics_core::map::Map;
using mechanics_core::map::MapMarker;
using mechanics_core::map::MapMarkerDB;
using mechanics_core::map::Obstacle;
using mechanics_core::map::Portal;
using mechanics_core::map::Revive;
using mechanics_core::map::WorldData;
using mechanics_core::network::Replicated;
using mechanics_core::player::Player;
using mechanics_core::state::ServerState;

const std::filesystem::path kShippedMaps = std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets" / "maps";

// An app with states and the map plugin reading from `folder`, still before its first update.
struct MapApp {
  explicit MapApp(std::filesystem::path folder) {
    app.add_plugins(engine::StatesPlugin{}, mechanics_core::map::plugin::Plugin{std::move(folder)});
    // Starting in Loading makes the first update() run the on_enter systems, so one update is
    // enough to build the world.
    app.insert_state(ServerState::Loading);
    app.init_resource<MapMarkerDB>();
    // Each update moves the clock by exactly 1/128 s (7,812,500 ns), so the tests do not depend on
    // real time.
    app.world().insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
    // Keeps a fatal stop inside the test; the status stays 0 while nothing has failed. The handler
    // captures this, so a MapApp must stay where it was built.
    app.set_fatal_handler([this](int status) { fatal_status = status; });
  }

  // Counts the entities that carry all the listed components at once: the fold joins the has<T>
  // checks with &&, so an entity lacking one of them adds nothing.
  template <class... T>
  std::size_t count() {
    std::size_t n = 0;
    for (engine::Entity e : app.world().entities()) n += (app.world().has<T>(e) && ...) ? 1 : 0;
    return n;
  }
  // Returns copies in the order the world lists its entities. The tests that index the result rely
  // on this being spawn order, which for maps is world-file order.
  template <class T>
  std::vector<T> all() {
    std::vector<T> out;
    for (engine::Entity e : app.world().entities()) {
      if (const T* t = app.world().get<T>(e)) out.push_back(*t);
    }
    return out;
  }

  engine::App app;
  int fatal_status = 0;
};

TEST(MapPlugin, ShippedWorldBuildsItsEntities) {
  CaptureSink capture;
  MapApp world(kShippedMaps);
  world.app.update();
  EXPECT_TRUE(capture.contains("World loaded with 4 maps"));
  ASSERT_NE(world.app.world().get_resource<WorldData>(), nullptr);
  EXPECT_EQ(world.app.world().get_resource<WorldData>()->maps.size(), 4u);

  std::vector<Map> maps = world.all<Map>();
  ASSERT_EQ(maps.size(), 4u);
  EXPECT_EQ(maps[0].name, "bo_grass.tmx");  // world-file order
  EXPECT_EQ(maps[3].name, "bo_snow.tmx");
  // The extra parentheses keep the preprocessor from splitting the template arguments at their
  // comma into separate macro arguments.
  EXPECT_EQ((world.count<Map, Replicated>()), 4u);
  std::size_t spawns = 0;
  for (const Map& m : maps) spawns += m.spawns.size();
  EXPECT_EQ(spawns, 6u);

  EXPECT_EQ((world.count<Portal, Replicated, engine::Transform, Collider>()), 8u);
  EXPECT_EQ((world.count<Revive, Replicated, engine::Transform, Collider>()), 2u);
  // The sum over the four maps: 30 + 130 + 63 + 77 walls.
  EXPECT_EQ((world.count<Static, Obstacle, MapMarker, Replicated, engine::Transform, Collider>()), 300u);

  // Every wall carries its own map's marker and the furniture stands at depth 10.
  for (engine::Entity e : world.app.world().entities()) {
    const auto* obstacle = world.app.world().get<Obstacle>(e);
    if (!obstacle) continue;
    const auto& marker = world.app.world().get<MapMarker>(e)->value;
    Vec2 p = obstacle->position;
    // Finds the map from the wall's centre, independently of the marker. This gives one clear
    // answer because the shipped maps do not overlap.
    auto map = mechanics_core::map::get_map_name_at_position(p, maps);
    ASSERT_TRUE(map);
    EXPECT_EQ(marker, *map);
    EXPECT_EQ(world.app.world().get<engine::Transform>(e)->translation.z, 10.0f);
    EXPECT_EQ(world.app.world().get<Collider>(e)->layer, 16u);
  }
  for (engine::Entity e : world.app.world().entities()) {
    if (const auto* portal = world.app.world().get<Portal>(e)) {
      const Collider& c = *world.app.world().get<Collider>(e);
      // A collider rectangle holds half extents: a portal 32 pixels wide is 59.2 units wide and
      // gives 29.6.
      EXPECT_EQ(c, (Collider{ColliderShape::Rectangle{portal->size * 0.5f}, 32, 129, true}));
    }
  }
}

class WorldFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, so the tests of this fixture do not share files.
    // Clearing it first removes what an interrupted run may have left.
    folder_ = std::filesystem::temp_directory_path() /
              ("tovrin_map_plugin_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  // Takes the entries already joined by commas; an empty string gives a valid world with an empty
  // list.
  void world(const std::string& entries) { write("arena.world", R"({"maps": [)" + entries + R"(], "type": "world"})"); }
  // The text is put together without escaping, so file names must not contain quotes or
  // backslashes. Width and height are the 64 pixels of the 2 × 2 maps written by map().
  static std::string entry(const std::string& file, int x, int y) {
    return R"({"fileName": ")" + file + R"(", "x": )" + std::to_string(x) + R"(, "y": )" + std::to_string(y) +
           R"(, "width": 64, "height": 64})";
  }
  // A 2 × 2 map of 32-pixel tiles with one wall, one portal and one revive area.
  void map(const std::string& name) {
    // The raw string starts directly with the XML declaration, which may have nothing before it,
    // not even a line break.
    write(name, R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="2" height="2" tilewidth="32" tileheight="32" infinite="0" nextlayerid="4" nextobjectid="4">
 <objectgroup id="1" name="Walls"><object id="1" x="0" y="0" width="10" height="10"><ellipse/></object></objectgroup>
 <objectgroup id="2" name="Portals"><object id="2" x="32" y="32" width="32" height="32"><properties><property name="target_map" value="b"/></properties></object></objectgroup>
 <objectgroup id="3" name="Revive"><object id="3" x="0" y="32" width="32" height="32"/></objectgroup>
</map>
)");
  }

  std::filesystem::path folder_;
};

TEST_F(WorldFiles, TwoMapsEachWithTheirFurniture) {
  world(entry("a.tmx", 100, 50) + "," + entry("b.tmx", 200, 50));
  map("a.tmx");
  map("b.tmx");
  MapApp app(folder_);
  app.app.update();
  std::vector<Map> maps = app.all<Map>();
  ASSERT_EQ(maps.size(), 2u);
  // The map is 64 pixels wide, which is 118.4 units at 1.85 units per pixel, so its edge lies 59.2
  // from the centre.
  EXPECT_EQ(maps[0].min_x, 185.0f - 59.2f);  // centred on (185, -92.5)
  EXPECT_EQ(maps[0].min_y, -92.5f - 59.2f);
  EXPECT_EQ((app.count<Portal>()), 2u);
  EXPECT_EQ((app.count<Revive>()), 2u);
  ASSERT_EQ((app.count<Obstacle>()), 2u);
  // A 10-pixel ellipse is a circle wall.
  for (const Collider& c : app.all<Collider>()) {
    // Layer 16 picks the walls out from the portal and revive colliders. The radius is half of 10
    // pixels × 1.85, which is 9.25.
    if (c.layer == 16) {
      EXPECT_EQ(c, (Collider{ColliderShape::Circle{9.25f}, 16, 7, false}));
    }
  }
}

TEST_F(WorldFiles, MissingOrRefusedWorldLeavesNoMaps) {
  struct Case {
    const char* name;
    const char* world;  // nullptr: no world file
  };
  // The last two cases are well-formed JSON; they are refused because their file names point
  // outside the maps folder.
  for (const Case& c : {Case{"missing", nullptr}, Case{"climbing out", R"({"maps": [{"fileName": "../a.tmx", "x": 0, "y": 0}]})"},
                        Case{"absolute", R"({"maps": [{"fileName": "/etc/a.tmx", "x": 0, "y": 0}]})"}}) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so the world file of the case before has to go; removing a file
    // that is not there is no error.
    std::filesystem::remove(folder_ / "arena.world");
    if (c.world) write("arena.world", c.world);
    CaptureSink capture;
    MapApp app(folder_);
    // The second update shows that the failed load is neither retried nor logged again, as
    // on_enter runs once per entry into the state.
    app.app.update(2);
    EXPECT_EQ(app.fatal_status, 0);
    EXPECT_EQ(app.app.world().get_resource<WorldData>(), nullptr);
    EXPECT_EQ(app.count<Map>(), 0u);
    auto errors = capture.messages(Level::Error, "mechanics_core::map");
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the reason after it open.
    EXPECT_EQ(errors[0].rfind("Failed to load world at " + (folder_ / "arena.world").string() + ": ", 0), 0u) << errors[0];
  }
}

TEST_F(WorldFiles, NoMapsListed) {
  world("");
  CaptureSink capture;
  MapApp app(folder_);
  app.app.update();
  EXPECT_TRUE(capture.contains("World loaded with 0 maps"));
  EXPECT_EQ(app.count<Map>(), 0u);
}

TEST_F(WorldFiles, AMapThatFailsToLoadStopsTheProgram) {
  world(entry("a.tmx", 0, 0) + "," + entry("broken.tmx", 100, 0));
  map("a.tmx");
  // The XML breaks off inside a tag, so parsing fails. The good map listed before it does not keep
  // the program going.
  write("broken.tmx", "<map width=");
  CaptureSink capture;
  MapApp app(folder_);
  EXPECT_NO_FATAL_FAILURE(app.app.update());
  EXPECT_EQ(app.fatal_status, 101);
  auto errors = capture.messages(Level::Error);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().rfind("Failed to load TMX map: ", 0), 0u) << errors.back();
  EXPECT_NE(errors.back().find("broken.tmx"), std::string::npos);
}

TEST_F(WorldFiles, AMapWithAnEscapingTilesetStopsTheProgram) {
  world(entry("a.tmx", 0, 0));
  // The tileset path climbs out of the maps folder, and that alone must fail the map; it has no
  // objects that could cause an error.
  write("a.tmx", R"(<map version="1.8" orientation="orthogonal" width="2" height="2" tilewidth="32" tileheight="32" infinite="0">
 <tileset firstgid="1" source="../elsewhere/terrain.tsx"/>
</map>)");
  MapApp app(folder_);
  app.app.update();
  EXPECT_EQ(app.fatal_status, 101);
  EXPECT_EQ(app.count<Map>(), 0u);
}

// Two maps that share the edge x = 100 (world units): the first spans [0, 100], the second
// [100, 200], both [0, 100] in y.
struct Membership : testing::Test {
  Membership() {
    app.add_plugins(engine::StatesPlugin{});
    app.insert_state(ServerState::Loading);
    app.init_resource<MapMarkerDB>();
    app.world().insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
    app.add_systems(engine::FixedUpdate, mechanics_core::map::update_entity_maps);
    // Runs after update_entity_maps so that it sees a change in the step that made it. The count
    // is overwritten each step, so it tells about the last step only.
    app.add_systems(engine::FixedUpdate,
                    engine::system([this](engine::Query<engine::Entity, engine::Changed<MapMarker>> changed) {
                      changed_markers = changed.count();
                    }).after(mechanics_core::map::update_entity_maps));
    // The spawn order decides who owns the shared edge: west comes first, so x = 100 belongs to
    // it.
    for (auto [name, min_x] : {std::pair{"west.tmx", 0.0f}, std::pair{"east.tmx", 100.0f}}) {
      Map m;
      m.name = name;
      m.min_x = min_x;
      m.width = m.height = 100;
      app.world().spawn(m);
    }
    // The empty marker matches neither map name, so the first fixed step has to write it. The id 7
    // is the key entry() looks up.
    player = app.world().spawn(Player{7}, MapMarker{""}, engine::Transform::from_xyz(50, 50, 0));
    app.update();  // the first frame runs no fixed step
  }
  // Moves the player, then runs one update, which with the manual clock brings one fixed step.
  void step_at(float x, float y) {
    app.world().get_mut<engine::Transform>(player)->translation = {x, y, 0};
    app.update();
  }
  std::string marker() { return app.world().get<MapMarker>(player)->value; }
  // Null until the first step has given the player an entry. The pointer leads into the table, so
  // it shows the current name.
  const std::string* entry() { return app.world().resource<MapMarkerDB>().map_of(7); }

  engine::App app;
  engine::Entity player;
  std::size_t changed_markers = 0;
};

TEST_F(Membership, FollowsThePlayerAcrossMaps) {
  step_at(50, 50);
  EXPECT_EQ(marker(), "west.tmx");
  ASSERT_NE(entry(), nullptr);
  EXPECT_EQ(*entry(), "west.tmx");
  EXPECT_EQ(changed_markers, 1u);

  step_at(50, 60);  // same map: nothing is written
  EXPECT_EQ(changed_markers, 0u);

  step_at(100, 100);  // the shared edge belongs to the map listed first
  EXPECT_EQ(marker(), "west.tmx");

  step_at(150, 100);  // crossing: marker and table change in the same step
  EXPECT_EQ(marker(), "east.tmx");
  EXPECT_EQ(*entry(), "east.tmx");
  EXPECT_EQ(changed_markers, 1u);

  step_at(500, 500);  // outside every map: the last map stays
  EXPECT_EQ(marker(), "east.tmx");
  EXPECT_EQ(*entry(), "east.tmx");
  EXPECT_EQ(changed_markers, 0u);
}

}  // namespace
