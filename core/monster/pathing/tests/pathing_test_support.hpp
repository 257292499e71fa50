#pragma once
// Small maps for the pathing tests.

#include <initializer_list>
#include <string>
#include <vector>

#include "core/map/map.hpp"
#include "core/monster/pathing/grid.hpp"

namespace mechanics_core::monster::pathing::testing {

inline map::Obstacle rect(float cx, float cy, float hx, float hy) {
  return {map::ObstacleShape{map::ObstacleShape::Rectangle{{hx, hy}}}, {cx, cy}};
}
inline map::Obstacle capsule(float cx, float cy, float radius, float half_length) {
  return {map::ObstacleShape{map::ObstacleShape::Capsule2d{{radius, half_length}}}, {cx, cy}};
}

// A map of `name` whose lower left corner is (min_x, min_y).
inline map::Map make_map(std::string name, float min_x, float min_y, float width, float height,
                         std::vector<map::Obstacle> obstacles = {}) {
  map::Map m;
  m.name = std::move(name);
  m.min_x = min_x;
  m.min_y = min_y;
  m.width = width;
  m.height = height;
  m.obstacles = std::move(obstacles);
  return m;
}

// A grid of the cells (0, 0) to (max_x, max_y) with the given cells blocked.
inline MapGrid grid_with(int32_t max_x, int32_t max_y, std::initializer_list<GridPosition> blocked) {
  MapGrid grid;
  grid.min_cell = {0, 0};
  grid.max_cell = {max_x, max_y};
  grid.blocked_cells.insert(blocked.begin(), blocked.end());
  grid.index();
  return grid;
}

}  // namespace mechanics_core::monster::pathing::testing
