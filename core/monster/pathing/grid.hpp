#pragma once
// The pathfinding grid: square cells of 16 world units, one grid per map, rebuilt from the maps'
// obstacles every 5 seconds of the fixed clock. Only blocked cells are kept; every other cell of
// a map's bounds is free. The monsters' path searches (search.cpp) walk it.
//
// Searches and floods are bounded: a search expands at most kSearchNodeBudget cells and a flood
// takes at most kFloodNodeBudget cells from its queue, so that an unreachable goal or a map of any
// size cannot stall a step. The rebuild only marks cells inside the map's bounds, so an obstacle
// of any size costs no more than the map's own area.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/map/map.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::monster::pathing {

inline constexpr float kCellSize = 16.0f;
// The most cells one path search expands before it gives up with no path.
inline constexpr std::size_t kSearchNodeBudget = 4096;
// The most cells one nearest-free-cell flood examines before it gives up with none.
inline constexpr std::size_t kFloodNodeBudget = 4096;
// Seconds of the fixed clock between two rebuilds of the grids.
inline constexpr double kRebuildSeconds = 5.0;

struct GridPosition {
  int32_t x = 0;
  int32_t y = 0;

  bool operator==(const GridPosition&) const = default;

  static constexpr std::string_view type_name = "GridPosition";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("x", &GridPosition::x), engine::reflect::field("y", &GridPosition::y)};
  }
};

}  // namespace mechanics_core::monster::pathing

template <>
struct std::hash<mechanics_core::monster::pathing::GridPosition> {
  std::size_t operator()(const mechanics_core::monster::pathing::GridPosition& p) const noexcept {
    const uint64_t bits = (uint64_t{static_cast<uint32_t>(p.x)} << 32) | static_cast<uint32_t>(p.y);
    return std::hash<uint64_t>{}(bits * 0x9E3779B97F4A7C15ull);
  }
};

namespace mechanics_core::monster::pathing {

// The cell of a world coordinate: floor(v / 16), saturated into 32 bits (not a number gives 0).
int32_t cell_of(float v);
GridPosition cell_of(engine::Vec2 p);
// The centre of a cell, in world units.
engine::Vec2 cell_centre(GridPosition cell);

// One step of the neighbour list, in the order every search uses.
struct Step {
  int32_t dx;
  int32_t dy;
  uint32_t cost;
};
inline constexpr Step kNeighbours[8] = {{0, 1, 10}, {1, 0, 10},  {0, -1, 10}, {-1, 0, 10},
                                        {1, 1, 14}, {1, -1, 14}, {-1, -1, 14}, {-1, 1, 14}};

// The grid of one map.
class MapGrid {
 public:
  std::unordered_set<GridPosition> blocked_cells;
  GridPosition min_cell;  // inclusive bounds
  GridPosition max_cell;

  bool in_bounds(GridPosition p) const {
    return min_cell.x <= p.x && p.x <= max_cell.x && min_cell.y <= p.y && p.y <= max_cell.y;
  }
  bool is_blocked(GridPosition p) const;
  // In bounds and free with a clearance of one cell: the cell and its four orthogonal neighbours
  // are free and in bounds (the cleared searches' test).
  bool is_clear(GridPosition p) const;

  // Prepares the fast look-ups above from blocked_cells and the bounds; the rebuild calls it.
  void index();

  // Whether a route can join two cells, stepping to any of the eight neighbours: through free cells
  // (`free_connected`, the plain search's rule) or through clear ones (`clear_connected`, the
  // cleared search's). Known only for grids whose bounds are not too large; true otherwise.
  bool free_connected(GridPosition a, GridPosition b) const { return connected(free_region_, a, b); }
  bool clear_connected(GridPosition a, GridPosition b) const { return connected(clear_region_, a, b); }

  // The cells of the bounds, numbered row by row, when the grid keeps them in an array (bounds not
  // too large); 0 otherwise. `number` is only meaningful for cells in bounds of such a grid.
  std::size_t numbered_cells() const { return raster_.size(); }
  std::size_t number(GridPosition p) const { return raster_index(p); }

  bool operator==(const MapGrid& o) const {
    return blocked_cells == o.blocked_cells && min_cell == o.min_cell && max_cell == o.max_cell;
  }

  static constexpr std::string_view type_name = "MapGrid";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("blocked_cells", &MapGrid::blocked_cells), r::field("min_cell", &MapGrid::min_cell),
                      r::field("max_cell", &MapGrid::max_cell)};
  }

 private:
  // One byte per cell of the bounds (when they are not too large): blocked, and not clear.
  static constexpr uint8_t kBlocked = 1;
  static constexpr uint8_t kNotClear = 2;
  std::size_t raster_index(GridPosition p) const {
    return static_cast<std::size_t>(int64_t{p.y} - min_cell.y) * width_ + static_cast<std::size_t>(int64_t{p.x} - min_cell.x);
  }
  bool clear_from_set(GridPosition p) const;
  bool connected(const std::vector<uint32_t>& region, GridPosition a, GridPosition b) const {
    if (region.empty() || !in_bounds(a) || !in_bounds(b)) return true;
    return region[raster_index(a)] == region[raster_index(b)];
  }
  // Numbers each group of cells joined by the given flag being clear, 0 for the others.
  std::vector<uint32_t> regions(uint8_t closed_by) const;

  std::vector<uint8_t> raster_;
  std::size_t width_ = 0;
  // Per cell of the raster: the group of free (clear) cells it belongs to, 0 when blocked (not
  // clear). Empty without a raster.
  std::vector<uint32_t> free_region_;
  std::vector<uint32_t> clear_region_;
};

// Builds the grid of one map from its bounds and obstacles (see update_from_maps).
MapGrid build_map_grid(const map::Map& map);

// Resource: one grid per map name, and when they were last rebuilt (fixed-clock seconds).
struct PathfindingSystem {
  std::unordered_map<std::string, MapGrid> grids;
  double last_update = 0.0;

  // Rebuilds every map's grid when 5 seconds or more have passed since the last rebuild (also
  // when the difference is not a number). Grids of maps that are gone stay.
  template <class Maps>
  void update_from_maps(const Maps& maps, double now) {
    if (now - last_update < kRebuildSeconds) return;
    last_update = now;
    for (const map::Map& map : maps) rebuild(map);
  }
  // Rebuilds one map's grid; a grid whose cells and bounds came out as they were is kept as it is.
  void rebuild(const map::Map& map);

  // True when the position is blocked, or when a cell within `padding` cells of it (by Euclidean
  // distance) is out of bounds or blocked.
  static bool is_position_blocked_with_padding(GridPosition pos, int32_t padding, const MapGrid& grid);
  // The nearest in-bounds free cell in breadth-first order over the eight neighbours; none when
  // the flood runs out of cells or out of its budget.
  static std::optional<GridPosition> find_nearest_valid_position_in_map(GridPosition pos, const MapGrid& grid);
  // The same, accepting only cells clear by one cell.
  static std::optional<GridPosition> find_nearest_valid_position_with_padding(GridPosition pos, const MapGrid& grid);

  // The searches (search.cpp): cell-centre waypoints from the start's cell to the goal's, or none.
  std::optional<std::vector<engine::Vec2>> find_path_in_map(std::string_view map_name, engine::Vec2 start,
                                                            engine::Vec2 goal) const;
  // Keeps every cell of the route clear by one cell; `padding` only appears in the log.
  std::optional<std::vector<engine::Vec2>> find_path_with_padding_in_map(std::string_view map_name, engine::Vec2 start,
                                                                         engine::Vec2 goal, float padding) const;
};

// Whether a map came or changed (or someone else wrote the grids) since the last rebuild.
struct MapsSinceRebuild {
  bool changed = true;
};

// Fixed step: rebuilds the grids from every map when due. The grids follow from the maps alone,
// so when no map came or changed since the last rebuild (and nobody else wrote the resource) the
// rebuild would find each grid as it was: only its time moves on.
void update_pathfinding_system(engine::Res<engine::Time<engine::Fixed>> time, engine::Query<const map::Map&> maps,
                               engine::Query<engine::Entity, engine::Changed<map::Map>> changed_maps,
                               engine::Local<MapsSinceRebuild> since, engine::ResMut<PathfindingSystem> pathfinding);

}  // namespace mechanics_core::monster::pathing
