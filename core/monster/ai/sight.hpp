#pragma once
// Line of sight between two points of a map: walls (entities carrying their Obstacle record, a
// translation and their map's MapMarker) block it; other maps' walls never do.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"

namespace mechanics_core::monster::ai {

using Obstacles = engine::Query<engine::Entity, const map::Obstacle&, const engine::Transform&, const map::MapMarker&>;

// One wall as the sight test sees it.
struct Wall {
  map::ObstacleShape shape;
  engine::Vec2 centre;
};

// Whether the segment from `from` to `to` is clear of the walls given. Identical points have no
// line of sight. A capsule wall blocks like a circle of its radius; a rectangle by its box.
bool clear_between(engine::Vec2 from, engine::Vec2 to, const std::vector<Wall>& walls);

// True when no wall of `map` blocks the segment (every wall of the world looked at; for tests and
// one-off checks).
bool check_line_of_sight(engine::Vec2 from, engine::Vec2 to, const Obstacles& obstacles, std::string_view map);

// Resource: the walls of each map, gathered once per step (see gather_sight_walls) for every sight
// test of the step. Each map's walls also sit in a uniform grid, rebuilt only when they change, so
// that a test looks only at the walls whose cells the segment crosses: the same answer as
// clear_between over all of them.
class WallsByMap {
 public:
  void gather(const Obstacles& obstacles);
  const std::vector<Wall>& of(std::string_view map) const;
  bool clear(engine::Vec2 from, engine::Vec2 to, std::string_view map) const;

  // How often a map's grid has been built (for tests: only when its walls change).
  uint64_t grid_builds() const { return grid_builds_; }
  // Whether the entity was a wall at the last gathering.
  bool holds(engine::Entity e) const { return std::binary_search(entities_.begin(), entities_.end(), e); }

 private:
  struct Grid {
    double origin_x = 0, origin_y = 0, cell = 64;
    int64_t nx = 0, ny = 0;
    std::vector<uint32_t> start;  // cell c holds walls items[start[c] .. start[c + 1])
    std::vector<uint32_t> items;
    std::vector<uint32_t> loose;  // walls tested by every segment (not finite, or too large)
  };
  struct MapWalls {
    std::string name;
    std::vector<Wall> walls;    // as gathered this step
    std::vector<Wall> indexed;  // as the grid holds them
    Grid grid;
  };

  void build(MapWalls& map);
  bool clear_in(const MapWalls& map, engine::Vec2 from, engine::Vec2 to) const;

  std::vector<MapWalls> maps_;
  std::vector<engine::Entity> entities_;  // the walls' entities, sorted
  std::vector<Wall> none_;
  // Marks the walls already tested for one segment.
  mutable std::vector<uint32_t> stamp_;
  mutable uint32_t stamp_now_ = 0;
  uint64_t grid_builds_ = 0;
};

// Gathers the walls into the WallsByMap resource when a wall came, went or changed since this
// system's previous run (at its first run, always); runs before the sight tests of a step (the
// monsters' scorers and actions, and the aim of casting monsters).
// Walls whose record came or changed; walls that moved; walls that changed maps. Each is its own
// query so that the usual case, nothing, is three plain walks over the walls.
using ChangedWalls = engine::Query<engine::Entity, engine::Changed<map::Obstacle>>;
using MovedWalls = engine::Query<engine::Entity, engine::With<map::Obstacle>, engine::Changed<engine::Transform>>;
using RemappedWalls = engine::Query<engine::Entity, engine::With<map::Obstacle>, engine::Changed<map::MapMarker>>;
void gather_sight_walls(ChangedWalls changed, MovedWalls moved, RemappedWalls remapped,
                        engine::RemovedComponents<map::Obstacle> removed_walls,
                        engine::RemovedComponents<engine::Transform> removed_transforms,
                        engine::RemovedComponents<map::MapMarker> removed_markers, Obstacles obstacles,
                        engine::ResMut<WallsByMap> walls);

}  // namespace mechanics_core::monster::ai
