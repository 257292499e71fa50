// The grid path searches: routes over free cells, the goal moved out of walls, the checks before
// the search with their messages, the cleared search, and the search budget.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/monster/pathing/grid.hpp"
#include "core/monster/pathing/tests/pathing_test_support.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster::pathing {
namespace {

using engine::Vec2;
using testing::grid_with;
using testing::make_map;
using testing::rect;
using Route = std::optional<std::vector<Vec2>>;

class PathSearch : public ::testing::Test {
 protected:
  PathSearch() { engine::log::set_filter("info,mechanics_core::monster::pathing=debug"); }
  ~PathSearch() override { engine::log::set_filter("info"); }

  void use(MapGrid grid) { system.grids.insert_or_assign("m.tmx", std::move(grid)); }
  bool said(std::string_view message) const { return log.contains(message); }

  // Each waypoint a cell centre, each next to the one before, none on a blocked cell.
  void expect_walkable(const std::vector<Vec2>& route, const MapGrid& grid, bool cleared) {
    for (std::size_t i = 0; i < route.size(); ++i) {
      const GridPosition cell = cell_of(route[i]);
      EXPECT_EQ(cell_centre(cell), route[i]);
      EXPECT_TRUE(grid.in_bounds(cell));
      EXPECT_FALSE(grid.is_blocked(cell));
      if (cleared) {
        EXPECT_TRUE(grid.is_clear(cell));
      }
      if (i > 0) {
        const GridPosition before = cell_of(route[i - 1]);
        EXPECT_LE(std::abs(cell.x - before.x), 1);
        EXPECT_LE(std::abs(cell.y - before.y), 1);
        EXPECT_NE(cell, before);
      }
    }
  }

  PathfindingSystem system;
  engine::log::CaptureSink log;
};

TEST_F(PathSearch, WithoutAGridForTheMapThereIsNoPath) {
  EXPECT_EQ(system.find_path_in_map("m.tmx", {8, 8}, {40, 40}), std::nullopt);
  EXPECT_EQ(system.find_path_with_padding_in_map("m.tmx", {8, 8}, {40, 40}, 0.0f), std::nullopt);
  EXPECT_EQ(log.count(engine::log::Level::Warn, "No pathfinding grid found for map 'm.tmx'"), 2u);
}

TEST_F(PathSearch, CrossesAnOpenGridDiagonallyFromCellCentreToCellCentre) {
  use(grid_with(9, 9, {}));
  const Route route = system.find_path_in_map("m.tmx", {1, 2}, {50, 60});
  ASSERT_TRUE(route);
  EXPECT_EQ(*route, (std::vector<Vec2>{{8, 8}, {24, 24}, {40, 40}, {56, 56}}));
  EXPECT_TRUE(said("Attempting to find path in map 'm.tmx' from Vec2(1.0, 2.0) (GridPosition { x: 0, y: 0 }) to "
                   "Vec2(50.0, 60.0) (GridPosition { x: 3, y: 3 })"));
  EXPECT_TRUE(said("Found path with 4 points"));

  // Start and goal in one cell: its centre alone.
  EXPECT_EQ(system.find_path_in_map("m.tmx", {17, 30}, {20, 20}), (std::vector<Vec2>{{24, 24}}));
}

TEST_F(PathSearch, GoesAroundWallsAndSlipsBetweenCornersThatOnlyTouch) {
  // A wall across x = 5 from y = 0 to 7, leaving the top rows open.
  const MapGrid wall = grid_with(12, 9, {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}});
  use(wall);
  const Route around = system.find_path_in_map("m.tmx", cell_centre({2, 2}), cell_centre({9, 2}));
  ASSERT_TRUE(around);
  expect_walkable(*around, wall, false);
  EXPECT_EQ(around->front(), cell_centre({2, 2}));
  EXPECT_EQ(around->back(), cell_centre({9, 2}));

  // Two blocked cells touching at a corner: the diagonal step between them is allowed.
  use(grid_with(1, 1, {{1, 0}, {0, 1}}));
  EXPECT_EQ(system.find_path_in_map("m.tmx", cell_centre({0, 0}), cell_centre({1, 1})),
            (std::vector<Vec2>{cell_centre({0, 0}), cell_centre({1, 1})}));
}

TEST_F(PathSearch, TheChecksBeforeTheSearchEndItWithTheirMessages) {
  use(grid_with(9, 9, {{3, 3}, {7, 7}, {7, 8}, {8, 7}, {8, 8}, {6, 6}, {6, 7}, {6, 8}, {7, 6}, {8, 6}}));
  // The start inside a wall: none, the start is never moved.
  EXPECT_EQ(system.find_path_in_map("m.tmx", cell_centre({3, 3}), cell_centre({0, 0})), std::nullopt);
  EXPECT_TRUE(said("Starting position is in an obstacle, cannot find path"));
  // Out of bounds: none, even with a free cell next to the goal.
  EXPECT_EQ(system.find_path_in_map("m.tmx", cell_centre({0, 0}), cell_centre({10, 0})), std::nullopt);
  EXPECT_EQ(system.find_path_in_map("m.tmx", {-1, 0}, cell_centre({1, 0})), std::nullopt);
  EXPECT_EQ(log.count(engine::log::Level::Debug,
                      "Path positions out of bounds - map extents: GridPosition { x: 0, y: 0 } to GridPosition { x: 9, "
                      "y: 9 }"),
            2u);
  // The goal inside a wall: the route ends at the nearest free cell in flood order.
  const Route to_wall = system.find_path_in_map("m.tmx", cell_centre({0, 0}), cell_centre({3, 3}));
  ASSERT_TRUE(to_wall);
  EXPECT_EQ(to_wall->back(), cell_centre({3, 4}));
  EXPECT_TRUE(said("Target position is in an obstacle, finding nearest valid position"));
  // In a block of walls: the first free cell of the flood, the one above.
  const Route deep = system.find_path_in_map("m.tmx", cell_centre({0, 0}), cell_centre({8, 8}));
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->back(), cell_centre({8, 9}));
}

TEST_F(PathSearch, AnEnclosedGoalIsNoPath) {
  // (5, 5) free but walled in all round.
  use(grid_with(9, 9, {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}}));
  EXPECT_EQ(system.find_path_in_map("m.tmx", cell_centre({0, 0}), cell_centre({5, 5})), std::nullopt);
  EXPECT_TRUE(said("No path found"));
}

TEST_F(PathSearch, TheClearedSearchKeepsOneCellFromWallsAndTheEdge) {
  const MapGrid grid = grid_with(12, 12, {{6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6}});
  use(grid);
  // From the outermost column: none.
  EXPECT_EQ(system.find_path_with_padding_in_map("m.tmx", cell_centre({0, 5}), cell_centre({9, 5}), 0.0f),
            std::nullopt);
  EXPECT_TRUE(said("Attempting to find padded path in map 'm.tmx' from Vec2(8.0, 88.0) to Vec2(152.0, 88.0) with "
                   "padding 0"));
  EXPECT_TRUE(said("Starting position is blocked with padding, cannot find path"));
  // Towards a goal next to the wall: the route ends at the nearest clear cell, and every cell
  // of it is clear.
  const Route route = system.find_path_with_padding_in_map("m.tmx", cell_centre({2, 5}), cell_centre({7, 5}), 0.0f);
  ASSERT_TRUE(route);
  expect_walkable(*route, grid, true);
  EXPECT_EQ(route->back(), cell_centre({8, 5}));
  EXPECT_TRUE(said("Target position is blocked with padding, finding nearest valid position"));
  EXPECT_TRUE(said("Found padded path with " + std::to_string(route->size()) + " points"));
}

TEST_F(PathSearch, AnUnreachableGoalOnAVastMapEndsAtTheSearchBudget) {
  // A map of 10,000 by 10,000 cells; a goal walled in, and one farther than the budget reaches.
  MapGrid grid;
  grid.min_cell = {0, 0};
  grid.max_cell = {9999, 9999};
  for (int32_t d = -1; d <= 1; ++d) {
    for (int32_t e = -1; e <= 1; ++e) {
      if (d != 0 || e != 0) grid.blocked_cells.insert({3990 + d, 3990 + e});
    }
  }
  grid.index();
  use(std::move(grid));
  EXPECT_EQ(system.find_path_in_map("m.tmx", cell_centre({5, 5}), cell_centre({3990, 3990})), std::nullopt);
  EXPECT_EQ(system.find_path_with_padding_in_map("m.tmx", cell_centre({5, 5}), cell_centre({9000, 9000}), 0.0f),
            std::nullopt);
  EXPECT_EQ(log.count(engine::log::Level::Debug, "Path search stopped after 4096 cells"), 2u);
  EXPECT_TRUE(said("No padded path found"));
}

TEST_F(PathSearch, TheBudgetReachesAGoalExactlyItsCellsAway) {
  // A corridor one cell high: a goal n cells along takes n expansions (the start and the cells
  // before the goal).
  use(grid_with(5000, 0, {}));
  const Route within = system.find_path_in_map("m.tmx", cell_centre({0, 0}), cell_centre({4096, 0}));
  ASSERT_TRUE(within);
  EXPECT_EQ(within->size(), 4097u);
  EXPECT_TRUE(said("Path search reached its goal after 4096 cells"));
  EXPECT_FALSE(said("Path search stopped after 4096 cells"));
  EXPECT_EQ(system.find_path_in_map("m.tmx", cell_centre({0, 0}), cell_centre({4097, 0})), std::nullopt);
  EXPECT_TRUE(said("Path search stopped after 4096 cells"));
}

TEST_F(PathSearch, AWalledInGoalIsKnownOutOfReachWithoutSearching) {
  // A map of 100 by 100 cells (more than one search may expand) with a closed ring of walls round
  // the cells (30..33, 30..35), and a second ring whose gap is one cell wide.
  const map::Map m = make_map("m.tmx", 0, 0, 1600, 1600,
                              {rect(512, 592, 56, 8), rect(512, 464, 56, 8), rect(464, 528, 8, 56), rect(560, 528, 8, 56),
                               rect(160, 296, 56, 8), rect(160, 168, 56, 8), rect(112, 232, 8, 56), rect(208, 272, 8, 24),
                               rect(208, 192, 8, 16)});
  system.update_from_maps(std::vector<map::Map>{m}, 5.0);
  const MapGrid& grid = system.grids.at("m.tmx");
  ASSERT_TRUE(grid.is_blocked(cell_of(Vec2{560, 528})));

  // Inside the closed ring: neither search reaches it, and neither spends its budget finding out.
  EXPECT_EQ(system.find_path_in_map("m.tmx", {40, 40}, {520, 530}), std::nullopt);
  EXPECT_EQ(system.find_path_with_padding_in_map("m.tmx", {40, 40}, {520, 530}, 0.0f), std::nullopt);
  EXPECT_TRUE(said("No path found"));
  EXPECT_TRUE(said("No padded path found"));
  EXPECT_FALSE(said("Path search stopped after 4096 cells"));

  // Inside the ring with a one-cell gap: the plain search walks through it, the cleared one cannot.
  const Route plain = system.find_path_in_map("m.tmx", {40, 40}, {160, 232});
  ASSERT_TRUE(plain);
  expect_walkable(*plain, grid, false);
  EXPECT_EQ(plain->back(), cell_centre(cell_of(Vec2{160, 232})));
  EXPECT_EQ(system.find_path_with_padding_in_map("m.tmx", {40, 40}, {160, 232}, 0.0f), std::nullopt);

  // Once a wall of the closed ring is gone, the next rebuild lets the searches in.
  system.update_from_maps(std::vector<map::Map>{m}, 10.0);
  EXPECT_EQ(system.find_path_in_map("m.tmx", {40, 40}, {520, 530}), std::nullopt);
  map::Map opened = m;
  opened.obstacles.erase(opened.obstacles.begin() + 3);  // the closed ring's right wall
  system.update_from_maps(std::vector<map::Map>{opened}, 15.0);
  const Route through = system.find_path_in_map("m.tmx", {40, 40}, {520, 530});
  ASSERT_TRUE(through);
  expect_walkable(*through, system.grids.at("m.tmx"), false);
}

}  // namespace
}  // namespace mechanics_core::monster::pathing
