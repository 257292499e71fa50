// The arena world as shipped: every map loads, and the layout keeps its promises (everyone starts
// clear of walls, every portal lands inside its destination, every id names existing content).

#include "core/collisions/detect.hpp"
#include "core/map/colliders.hpp"
#include "core/map/geometry.hpp"
#include "core/map/membership.hpp"
#include "core/map/tiled_map.hpp"
#include "engine/tiled/world.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::Vec2;
using mechanics_core::collisions::Collider;
using mechanics_core::collisions::ColliderShape;
using mechanics_core::collisions::detect_collision;
using mechanics_core::map::Map;

const std::filesystem::path kMaps = std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets" / "maps";
// Only the shape matters in these tests: detect_collision is given shapes and positions, so the
// other fields play no part.
const Collider kPlayer{ColliderShape::Capsule{20, 15}, 0x01, 0x1B, false};

// Loads the shipped maps once for the whole suite. The tests share maps_ and must only read it;
// its world-file order is what the expected table and maps_[0] rely on.
class ShippedWorld : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto world = engine::tiled::read_world(kMaps / "arena.world");
    ASSERT_TRUE(world.has_value()) << world.error().message;
    for (const auto& entry : world->maps) {
      // Uses the same load_map and world_offset as the plugin's load_maps, so the positions
      // checked here are those the server uses.
      auto map = mechanics_core::map::load_map(kMaps, entry.file_name, mechanics_core::map::world_offset(entry.x, entry.y));
      ASSERT_TRUE(map.has_value()) << map.error().message;
      maps_.push_back(*map);
    }
  }
  // Without this, a repeated run in the same process would append the maps to those of the run
  // before.
  static void TearDownTestSuite() { maps_.clear(); }

  // A player standing at p touches no wall of its map.
  static bool clear_of_walls(const Map& map, Vec2 p) {
    // Only the map's own walls are tried, and the first one touched settles the answer.
    for (const auto& obstacle : map.obstacles) {
      Collider wall = mechanics_core::map::wall_collider(obstacle);
      if (detect_collision(kPlayer.shape, wall.shape, p, obstacle.position).colliding) return false;
    }
    return true;
  }

  static inline std::vector<Map> maps_;
};

TEST_F(ShippedWorld, MapsAndTheirContents) {
  struct Counts {
    std::string name;
    std::size_t walls, portals, revive, spawns, items, buffs, monsters, npcs;
  };
  // In world-file order. The columns add up to 300 walls, 8 portals, 2 revive areas and 6 spawns,
  // the totals the plugin test expects as entities.
  const std::vector<Counts> want = {{"bo_grass.tmx", 30, 3, 2, 6, 6, 2, 5, 1},
                                    {"bo_forest.tmx", 130, 2, 0, 0, 3, 1, 5, 1},
                                    {"bo_desert.tmx", 63, 2, 0, 0, 6, 1, 5, 0},
                                    {"bo_snow.tmx", 77, 1, 0, 0, 3, 1, 5, 0}};
  // Has to stop the test on a mismatch, since the loop indexes maps_ by the length of the expected
  // list.
  ASSERT_EQ(maps_.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Map& map = maps_[i];
    const Counts& w = want[i];
    SCOPED_TRACE(w.name);
    EXPECT_EQ(map.name, w.name);
    EXPECT_FALSE(map.title.empty());
    EXPECT_FALSE(map.lvl_range.empty());
    // 2368 units are 1280 pixels at 1.85 units each, for example 40 tiles of 32 pixels.
    EXPECT_EQ(map.width, 2368.0f);
    EXPECT_EQ(map.height, 2368.0f);
    EXPECT_EQ(map.obstacles.size(), w.walls);
    EXPECT_EQ(map.portals.size(), w.portals);
    EXPECT_EQ(map.revive.size(), w.revive);
    EXPECT_EQ(map.spawns.size(), w.spawns);
    EXPECT_EQ(map.items.size(), w.items);
    EXPECT_EQ(map.buffs.size(), w.buffs);
    EXPECT_EQ(map.monsters.size(), w.monsters);
    EXPECT_EQ(map.npcs.size(), w.npcs);
  }
}

TEST_F(ShippedWorld, PracticeStartsInGreenhollow) {
  // The look-up returns an optional, which compares unequal to the name when empty, so a position
  // outside every map fails here without being dereferenced.
  EXPECT_EQ(mechanics_core::map::get_map_name_at_position({-90, -240}, maps_), "bo_grass.tmx");
  EXPECT_EQ(mechanics_core::map::get_map_name_at_position({-94, -65}, maps_), "bo_grass.tmx");
  EXPECT_TRUE(clear_of_walls(maps_[0], {-90, -240}));
  EXPECT_TRUE(clear_of_walls(maps_[0], {-94, -65}));
}

TEST_F(ShippedWorld, MapsDoNotOverlap) {
  for (std::size_t i = 0; i < maps_.size(); ++i) {
    for (std::size_t j = i + 1; j < maps_.size(); ++j) {
      const Map& a = maps_[i];
      const Map& b = maps_[j];
      // A gap along one axis is enough. The comparisons are strict because map bounds are
      // inclusive: [0, 100] and [100, 200] share the points at x = 100 and so count as
      // overlapping.
      bool apart = a.min_x + a.width < b.min_x || b.min_x + b.width < a.min_x || a.min_y + a.height < b.min_y ||
                   b.min_y + b.height < a.min_y;
      EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
    }
  }
}

TEST_F(ShippedWorld, EveryoneStartsClearOfWallsWithExistingContent) {
  int spawns_per_team[2] = {0, 0};
  for (const Map& map : maps_) {
    SCOPED_TRACE(map.name);
    // One check for everything placed at a point: the id is at most last_id, and the point is
    // inside its own map and clear of that map's walls.
    auto check = [&](const char* what, uint32_t id, uint32_t last_id, Vec2 p) {
      EXPECT_LE(id, last_id) << what << " at " << p.x << ", " << p.y;
      EXPECT_TRUE(map.contains(p)) << what << " at " << p.x << ", " << p.y;
      EXPECT_TRUE(clear_of_walls(map, p)) << what << " at " << p.x << ", " << p.y;
    };
    for (const auto& s : map.spawns) {
      check("spawn", s.team, 1, s.position);
      // check only records a failure and carries on, so this guard keeps a wrong team number from
      // indexing past the array.
      if (s.team < 2) ++spawns_per_team[s.team];
    }
    // The content set holds items 0..5, monsters 0..2, buffs 0..2 and NPCs 0..1.
    for (const auto& p : map.items) check("item", p.id, 5, p.position);
    for (const auto& p : map.monsters) check("monster", p.id, 2, p.position);
    for (const auto& p : map.buffs) check("buff", p.id, 2, p.position);
    for (const auto& p : map.npcs) check("npc", p.id, 1, p.position);
    // Revive areas are checked for their team alone, not for walls or position.
    for (const auto& r : map.revive) EXPECT_LE(r.team_id, 1u);
  }
  EXPECT_GE(spawns_per_team[0], 1);
  EXPECT_GE(spawns_per_team[1], 1);
}

TEST_F(ShippedWorld, PortalsLandInsideTheirDestinationAwayFromItsPortals) {
  std::size_t portals = 0;
  for (const Map& map : maps_) {
    for (const auto& portal : map.portals) {
      ++portals;
      SCOPED_TRACE(map.name + " to " + portal.target_map);
      // Arrival points are world positions, so the search runs over all maps and not just the one
      // the portal names.
      auto arrival = mechanics_core::map::get_map_at_position(portal.spawn_position, maps_);
      ASSERT_TRUE(arrival);
      // target_map holds the name without ".tmx", while Map::name includes it.
      EXPECT_EQ(arrival->name, portal.target_map + ".tmx");
      EXPECT_TRUE(clear_of_walls(*arrival, portal.spawn_position));
      for (const auto& there : arrival->portals) {
        Collider sensor = mechanics_core::map::area_collider(there.size);
        // A player who arrived touching a portal would be on its sensor at once, before taking a
        // step.
        EXPECT_FALSE(detect_collision(kPlayer.shape, sensor.shape, portal.spawn_position, there.position).colliding)
            << "arrives on the portal to " << there.target_map;
      }
      // Every way out has a way back.
      bool way_back = false;
      for (const auto& there : arrival->portals) way_back |= there.target_map + ".tmx" == map.name;
      EXPECT_TRUE(way_back);
    }
  }
  // The total, 3 + 2 + 2 + 1, also keeps the test from passing with no portals to loop over.
  EXPECT_EQ(portals, 8u);
}

}  // namespace
