// The pathfinding grid: cells of world positions, blocked cells of rectangles and capsules, map
// bounds, the 5-second rebuild, the clearance test and the nearest-free-cell floods.

#include "core/monster/pathing/grid.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "core/monster/pathing/tests/pathing_test_support.hpp"
#include "engine/fmt/debug.hpp"

namespace mechanics_core::monster::pathing {
namespace {

using testing::capsule;
using testing::grid_with;
using testing::make_map;
using testing::rect;
using Cells = std::unordered_set<GridPosition>;

TEST(PathfindingCells, FloorTowardsMinusInfinityAndSaturate) {
  struct Case {
    float v;
    int32_t cell;
  };
  const Case cases[] = {{-0.5f, -1}, {15.999f, 0}, {16.0f, 1}, {0.0f, 0}, {-16.0f, -1}, {-16.01f, -2},
                        {std::numeric_limits<float>::quiet_NaN(), 0}, {1e20f, std::numeric_limits<int32_t>::max()},
                        {-1e20f, std::numeric_limits<int32_t>::min()}};
  for (const Case& c : cases) EXPECT_EQ(cell_of(c.v), c.cell) << c.v;
  EXPECT_EQ(cell_centre({3, -2}), (engine::Vec2{56.0f, -24.0f}));
  EXPECT_EQ(engine::debug_string(GridPosition{3, -2}), "GridPosition { x: 3, y: -2 }");
}

TEST(PathfindingGrid, BlocksTheCellsObstaclesCover) {
  struct Case {
    map::Obstacle obstacle;
    Cells cells;
  };
  const Case cases[] = {
      {rect(8, 8, 4, 4), {{0, 0}}},
      {rect(16, 8, 4, 4), {{0, 0}, {1, 0}}},
      // Edges on a cell border block the cell beyond it.
      {rect(8, 8, 8, 8), {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      // The neighbouring centres are 16 away.
      {capsule(8, 8, 10, 0), {{0, 0}}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const MapGrid grid = build_map_grid(make_map("m", -160, -160, 320, 320, {cases[i].obstacle}));
    EXPECT_EQ(grid.blocked_cells, cases[i].cells) << "case " << i;
  }
  // A capsule is a disc of radius + half length, whatever its length.
  EXPECT_EQ(build_map_grid(make_map("m", -320, -320, 640, 640, {capsule(30, -20, 5, 20)})).blocked_cells,
            build_map_grid(make_map("m", -320, -320, 640, 640, {capsule(30, -20, 25, 0)})).blocked_cells);
  // Overlapping obstacles store each cell once.
  EXPECT_EQ(build_map_grid(make_map("m", -160, -160, 320, 320, {rect(8, 8, 4, 4), rect(8, 8, 2, 2)})).blocked_cells,
            (Cells{{0, 0}}));
}

TEST(PathfindingGrid, BoundsIncludeTheFarEdge) {
  const MapGrid grid = build_map_grid(make_map("m", -800, -300, 1600, 600));
  EXPECT_EQ(grid.min_cell, (GridPosition{-50, -19}));
  EXPECT_EQ(grid.max_cell, (GridPosition{50, 18}));  // 101 columns
  EXPECT_TRUE(grid.blocked_cells.empty());
  EXPECT_TRUE(grid.in_bounds({50, 18}));
  EXPECT_FALSE(grid.in_bounds({51, 0}));
}

TEST(PathfindingGrid, AHugeObstacleOrMapCostsNoMoreThanTheMapsOwnBounds) {
  // An obstacle far larger than its map only blocks the map's own cells.
  const MapGrid grid = build_map_grid(make_map("m", 0, 0, 160, 160, {rect(0, 0, 1e30f, 1e30f)}));
  EXPECT_EQ(grid.blocked_cells.size(), 11u * 11u);
  for (const GridPosition& p : grid.blocked_cells) EXPECT_TRUE(grid.in_bounds(p));
  // A map of enormous bounds still finds the free cells near a wall; one whose cells are all
  // blocked gives up after the flood's budget instead of visiting a million cells.
  const MapGrid huge = build_map_grid(make_map("m", -1e9f, -1e9f, 2e9f, 2e9f, {rect(0, 0, 100, 100)}));
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_in_map({0, 0}, huge), (GridPosition{0, 7}));
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_with_padding({0, 0}, huge), (GridPosition{7, 7}));
  const MapGrid all_blocked = build_map_grid(make_map("m", 0, 0, 16000, 16000, {rect(8000, 8000, 9000, 9000)}));
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_in_map({500, 500}, all_blocked), std::nullopt);
}

TEST(PathfindingGrid, TheNearestCellFloodStopsAtItsBudget) {
  // Every cell blocked but one, 31 or 40 rings away from the start: 63 x 63 = 3,969 cells lie
  // within the first, within the budget of 4,096; 81 x 81 = 6,561 within the second, beyond it.
  auto walled_but = [](GridPosition free) {
    MapGrid grid;
    grid.min_cell = {0, 0};
    grid.max_cell = {100, 100};
    for (int32_t x = 0; x <= 100; ++x) {
      for (int32_t y = 0; y <= 100; ++y) {
        if (GridPosition{x, y} != free) grid.blocked_cells.insert({x, y});
      }
    }
    grid.index();
    return grid;
  };
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_in_map({50, 50}, walled_but({81, 50})), (GridPosition{81, 50}));
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_in_map({50, 50}, walled_but({90, 50})), std::nullopt);
}

TEST(PathfindingGrid, RebuildsEveryFiveSecondsOfTheFixedClock) {
  PathfindingSystem system;
  const std::vector<map::Map> maps{make_map("a.tmx", 0, 0, 160, 160, {rect(8, 8, 4, 4)})};
  system.update_from_maps(maps, 4.99);
  EXPECT_TRUE(system.grids.empty());
  system.update_from_maps(maps, 5.0);
  ASSERT_TRUE(system.grids.contains("a.tmx"));
  EXPECT_EQ(system.last_update, 5.0);

  // A map that goes keeps its grid; the others are replaced at the next rebuild.
  const std::vector<map::Map> other{make_map("b.tmx", 0, 0, 160, 160)};
  system.update_from_maps(other, 9.0);
  EXPECT_FALSE(system.grids.contains("b.tmx"));
  system.update_from_maps(other, 10.0);
  EXPECT_TRUE(system.grids.contains("a.tmx"));
  EXPECT_TRUE(system.grids.contains("b.tmx"));
  system.update_from_maps(maps, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(system.last_update));
}

TEST(PathfindingGrid, AClearanceOfOneCellLooksAtTheFourOrthogonalNeighbours) {
  // Cells (0, 0) to (9, 9); (5, 5) blocked.
  const MapGrid grid = grid_with(9, 9, {{5, 5}});
  struct Case {
    GridPosition cell;
    int32_t padding;
    bool blocked;
  };
  const Case cases[] = {
      {{5, 5}, 0, true},     {{5, 5}, -1, true},  {{4, 5}, 0, false},  {{4, 5}, 1, true},
      {{4, 4}, 1, false},  // the diagonal neighbour does not count with a clearance of 1
      {{4, 4}, 2, true},   {{3, 5}, 2, true},   {{3, 4}, 2, false},   // (2, 1) away is beyond 2
      {{4, 0}, 1, true},   // the bottom row: its neighbour below is out of bounds
      {{0, 4}, 1, true},   {{9, 4}, 1, true},   {{4, 9}, 1, true},   {{4, 1}, 1, false},
      {{4, 0}, 0, false},  {{-3, -3}, -1, false},  // out of bounds itself: not part of the test
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathfindingSystem::is_position_blocked_with_padding(c.cell, c.padding, grid), c.blocked)
        << engine::debug_string(c.cell) << " padding " << c.padding;
  }
}

TEST(PathfindingGrid, TheNearestFreeCellFloodsRingByRingInNeighbourOrder) {
  // (5, 5) blocked with its upper and right neighbours free: the upper one comes first.
  const MapGrid single = grid_with(9, 9, {{5, 5}});
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_in_map({5, 5}, single), (GridPosition{5, 6}));
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_in_map({2, 2}, single), (GridPosition{2, 2}));
  // Upper neighbour blocked too: the right one.
  const MapGrid two = grid_with(9, 9, {{5, 5}, {5, 6}});
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_in_map({5, 5}, two), (GridPosition{6, 5}));
  // With clearance: the orthogonal neighbours touch the blocked (5, 5); the first diagonal one
  // does not.
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_with_padding({5, 5}, single), (GridPosition{6, 6}));
  // The map's edge is never clear.
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_with_padding({0, 0}, single), (GridPosition{1, 1}));

  // Every in-bounds cell blocked: none, with and without clearance.
  MapGrid full = grid_with(2, 2, {});
  for (int32_t x = 0; x <= 2; ++x) {
    for (int32_t y = 0; y <= 2; ++y) full.blocked_cells.insert({x, y});
  }
  full.index();
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_in_map({1, 1}, full), std::nullopt);
  EXPECT_EQ(PathfindingSystem::find_nearest_valid_position_with_padding({1, 1}, full), std::nullopt);
}

}  // namespace
}  // namespace mechanics_core::monster::pathing
