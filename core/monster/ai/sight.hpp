#pragma once
// Line of sight between two points of a map: walls (entities carrying their Obstacle record, a
// translation and their map's MapMarker) block it; other maps' walls never do.

#include <string_view>
#include <vector>

#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"

namespace mechanics_core::monster::ai {

using Obstacles = engine::Query<const map::Obstacle&, const engine::Transform&, const map::MapMarker&>;

// One wall as the sight test sees it.
struct Wall {
  map::ObstacleShape shape;
  engine::Vec2 centre;
};

// Whether the segment from `from` to `to` is clear of the walls given. Identical points have no
// line of sight. A capsule wall blocks like a circle of its radius; a rectangle by its box.
bool clear_between(engine::Vec2 from, engine::Vec2 to, const std::vector<Wall>& walls);

// True when no wall of `map` blocks the segment.
bool check_line_of_sight(engine::Vec2 from, engine::Vec2 to, const Obstacles& obstacles, std::string_view map);

// The walls of each map, gathered once per system run for the many sight tests of that run.
class WallsByMap {
 public:
  void gather(const Obstacles& obstacles);
  const std::vector<Wall>& of(std::string_view map) const;
  bool clear(engine::Vec2 from, engine::Vec2 to, std::string_view map) const { return clear_between(from, to, of(map)); }

 private:
  std::vector<std::pair<std::string, std::vector<Wall>>> maps_;
  std::vector<Wall> none_;
};

}  // namespace mechanics_core::monster::ai
