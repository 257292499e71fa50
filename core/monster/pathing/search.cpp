// The grid path searches: A* over the cells of one map's grid, with the game's neighbour order and
// step costs (10 straight, 14 diagonal), ten times the Manhattan distance as the estimate (greedy
// on purpose: the routes monsters walk follow from it), the open cell with the lowest estimated
// total first and, among equal totals, the one with the greater cost so far; a cell's route is
// replaced only by a strictly cheaper one. At most kSearchNodeBudget cells are expanded. A goal
// that the grid's regions show out of reach ends the search at once, with the same result.

#include <cstdint>
#include <algorithm>
#include <vector>

#include "core/monster/pathing/grid.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::monster::pathing {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster::pathing"};

// The cells one search has reached: an open-addressing table that is never cleared, each entry
// stamped with the search that wrote it. Sized for the budget, so it never fills up.
class NodeTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Node {
    uint64_t key = 0;
    uint32_t stamp = 0;
    uint32_t cost = 0;
    uint32_t parent = kNone;
  };

  NodeTable() : nodes_(kCapacity) {}

  void begin_search() {
    if (++stamp_ == 0) {
      for (Node& n : nodes_) n.stamp = 0;
      stamp_ = 1;
    }
  }

  // The cell's slot, and whether this search met it before.
  std::pair<uint32_t, bool> find_or_add(GridPosition cell) {
    const uint64_t key = key_of(cell);
    uint32_t slot = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    while (true) {
      Node& n = nodes_[slot];
      if (n.stamp != stamp_) {
        n = Node{key, stamp_, UINT32_MAX, kNone};
        return {slot, false};
      }
      if (n.key == key) return {slot, true};
      slot = (slot + 1) & (kCapacity - 1);
    }
  }

  Node& operator[](uint32_t slot) { return nodes_[slot]; }
  GridPosition cell(uint32_t slot) const { return cell_of_key(nodes_[slot].key); }

  static GridPosition cell_of_key(uint64_t key) {
    return {static_cast<int32_t>(static_cast<uint32_t>(key >> 32)), static_cast<int32_t>(static_cast<uint32_t>(key))};
  }

 private:
  static uint64_t key_of(GridPosition p) {
    return (uint64_t{static_cast<uint32_t>(p.x)} << 32) | static_cast<uint32_t>(p.y);
  }
  // Room for the start and eight new cells per expansion, at most half full.
  static constexpr uint32_t kBits = [] {
    uint32_t bits = 0;
    while ((uint64_t{1} << bits) < 2 * (8 * kSearchNodeBudget + 1)) ++bits;
    return bits;
  }();
  static constexpr uint32_t kCapacity = uint32_t{1} << kBits;

  std::vector<Node> nodes_;
  uint32_t stamp_ = 0;
};

// The same for a grid that numbers its cells: one entry per cell of the bounds, found by the
// cell's number, small enough to stay in the cache for a map of the usual size.
class CellTable {
 public:
  static constexpr uint32_t kNone = NodeTable::kNone;
  struct Node {
    GridPosition cell;
    uint32_t stamp = 0;
    uint32_t cost = 0;
    uint32_t parent = kNone;
  };

  void begin_search(const MapGrid& grid) {
    grid_ = &grid;
    if (nodes_.size() < grid.numbered_cells()) nodes_.resize(grid.numbered_cells());
    if (++stamp_ == 0) {
      for (Node& n : nodes_) n.stamp = 0;
      stamp_ = 1;
    }
  }

  // Only for cells in the grid's bounds.
  std::pair<uint32_t, bool> find_or_add(GridPosition cell) {
    const auto slot = static_cast<uint32_t>(grid_->number(cell));
    Node& n = nodes_[slot];
    if (n.stamp == stamp_) return {slot, true};
    n = Node{cell, stamp_, UINT32_MAX, kNone};
    return {slot, false};
  }

  Node& operator[](uint32_t slot) { return nodes_[slot]; }
  GridPosition cell(uint32_t slot) const { return nodes_[slot].cell; }

 private:
  const MapGrid* grid_ = nullptr;
  std::vector<Node> nodes_;
  uint32_t stamp_ = 0;
};

struct Open {
  uint32_t estimate;  // cost so far + heuristic
  uint32_t cost;
  uint32_t order;  // first pushed first among equals
  uint32_t slot;
};
struct Later {
  bool operator()(const Open& a, const Open& b) const {
    if (a.estimate != b.estimate) return a.estimate > b.estimate;
    if (a.cost != b.cost) return a.cost < b.cost;
    return a.order > b.order;
  }
};

uint32_t heuristic(GridPosition p, GridPosition goal) {
  const int64_t manhattan = (p.x > goal.x ? int64_t{p.x} - goal.x : int64_t{goal.x} - p.x) +
                            (p.y > goal.y ? int64_t{p.y} - goal.y : int64_t{goal.y} - p.y);
  return manhattan >= int64_t{UINT32_MAX} / 10 ? UINT32_MAX : static_cast<uint32_t>(manhattan * 10);
}

// A* from start to goal over the cells `passable` lets through (all of them in the grid's bounds);
// the route's cells, or none.
template <class Table, class Passable>
std::optional<std::vector<GridPosition>> astar(Table& table, GridPosition start, GridPosition goal, Passable passable) {
  thread_local std::vector<Open> open;  // a heap ordered by Later; its buffer is kept between searches
  open.clear();
  auto push = [](const Open& entry) {
    open.push_back(entry);
    std::push_heap(open.begin(), open.end(), Later{});
  };

  uint32_t order = 0;
  const auto [start_slot, seen] = table.find_or_add(start);
  (void)seen;
  table[start_slot].cost = 0;
  push({heuristic(start, goal), 0, order++, start_slot});

  std::size_t expanded = 0;
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), Later{});
    const Open top = open.back();
    open.pop_back();
    auto& node = table[top.slot];
    if (top.cost > node.cost) continue;  // a cheaper route to this cell came later
    const GridPosition cell = table.cell(top.slot);
    if (cell == goal) {
      logger.debug("Path search reached its goal after {} cells", expanded);
      std::vector<GridPosition> route;
      for (uint32_t slot = top.slot; slot != Table::kNone; slot = table[slot].parent) route.push_back(table.cell(slot));
      return std::vector<GridPosition>(route.rbegin(), route.rend());
    }
    if (++expanded > kSearchNodeBudget) {
      logger.debug("Path search stopped after {} cells", kSearchNodeBudget);
      return std::nullopt;
    }
    for (const Step& step : kNeighbours) {
      const GridPosition next{engine::saturating_add(cell.x, step.dx), engine::saturating_add(cell.y, step.dy)};
      if (next == cell || !passable(next)) continue;
      const uint32_t cost = engine::saturating_add(top.cost, step.cost);
      const auto [slot, known] = table.find_or_add(next);
      if (known && table[slot].cost <= cost) continue;
      table[slot].cost = cost;
      table[slot].parent = top.slot;
      push({engine::saturating_add(cost, heuristic(next, goal)), cost, order++, slot});
    }
  }
  return std::nullopt;
}

// The search on the grid's own cell table when it numbers its cells, else on the hashed one.
template <class Passable>
std::optional<std::vector<GridPosition>> search(const MapGrid& grid, GridPosition start, GridPosition goal,
                                                Passable passable) {
  if (grid.numbered_cells() > 0) {
    thread_local CellTable cells;
    cells.begin_search(grid);
    return astar(cells, start, goal, passable);
  }
  thread_local NodeTable hashed;
  hashed.begin_search();
  return astar(hashed, start, goal, passable);
}

std::vector<engine::Vec2> waypoints(const std::vector<GridPosition>& route) {
  std::vector<engine::Vec2> points;
  points.reserve(route.size());
  for (const GridPosition& cell : route) points.push_back(cell_centre(cell));
  return points;
}

const MapGrid* grid_of(const PathfindingSystem& system, std::string_view map_name) {
  auto it = system.grids.find(std::string(map_name));
  if (it == system.grids.end()) {
    logger.warn("No pathfinding grid found for map '{}'", map_name);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

std::optional<std::vector<engine::Vec2>> PathfindingSystem::find_path_in_map(std::string_view map_name,
                                                                             engine::Vec2 start,
                                                                             engine::Vec2 goal) const {
  const MapGrid* grid = grid_of(*this, map_name);
  if (!grid) return std::nullopt;
  const GridPosition from = cell_of(start);
  GridPosition to = cell_of(goal);
  logger.debug("Attempting to find path in map '{}' from {:?} ({:?}) to {:?} ({:?})", map_name, engine::debug(start),
               engine::debug(from), engine::debug(goal), engine::debug(to));
  if (grid->is_blocked(from)) {
    logger.debug("Starting position is in an obstacle, cannot find path");
    return std::nullopt;
  }
  if (!grid->in_bounds(from) || !grid->in_bounds(to)) {
    logger.debug("Path positions out of bounds - map extents: {:?} to {:?}", engine::debug(grid->min_cell),
                 engine::debug(grid->max_cell));
    return std::nullopt;
  }
  if (grid->is_blocked(to)) {
    logger.debug("Target position is in an obstacle, finding nearest valid position");
    const std::optional<GridPosition> nearest = find_nearest_valid_position_in_map(to, *grid);
    if (!nearest) {
      logger.debug("No valid position found near target");
      return std::nullopt;
    }
    to = *nearest;
  }
  // A goal that no route of free cells joins to the start: the search would only run dry.
  std::optional<std::vector<GridPosition>> route;
  if (grid->free_connected(from, to)) {
    route = search(*grid, from, to, [&](GridPosition p) { return grid->in_bounds(p) && !grid->is_blocked(p); });
  }
  if (!route) {
    logger.debug("No path found");
    return std::nullopt;
  }
  logger.debug("Found path with {} points", route->size());
  return waypoints(*route);
}

std::optional<std::vector<engine::Vec2>> PathfindingSystem::find_path_with_padding_in_map(std::string_view map_name,
                                                                                          engine::Vec2 start,
                                                                                          engine::Vec2 goal,
                                                                                          float padding) const {
  const MapGrid* grid = grid_of(*this, map_name);
  if (!grid) return std::nullopt;
  const GridPosition from = cell_of(start);
  GridPosition to = cell_of(goal);
  logger.debug("Attempting to find padded path in map '{}' from {:?} to {:?} with padding {}", map_name,
               engine::debug(start), engine::debug(goal), engine::display(padding));
  if (is_position_blocked_with_padding(from, 1, *grid)) {
    logger.debug("Starting position is blocked with padding, cannot find path");
    return std::nullopt;
  }
  if (!grid->in_bounds(from) || !grid->in_bounds(to)) {
    logger.debug("Path positions out of bounds - map extents: {:?} to {:?}", engine::debug(grid->min_cell),
                 engine::debug(grid->max_cell));
    return std::nullopt;
  }
  if (is_position_blocked_with_padding(to, 1, *grid)) {
    logger.debug("Target position is blocked with padding, finding nearest valid position");
    const std::optional<GridPosition> nearest = find_nearest_valid_position_with_padding(to, *grid);
    if (!nearest) {
      logger.debug("No valid position found near target with padding");
      return std::nullopt;
    }
    to = *nearest;
  }
  std::optional<std::vector<GridPosition>> route;
  if (grid->clear_connected(from, to)) route = search(*grid, from, to, [&](GridPosition p) { return grid->is_clear(p); });
  if (!route) {
    logger.debug("No padded path found");
    return std::nullopt;
  }
  logger.debug("Found padded path with {} points", route->size());
  return waypoints(*route);
}

}  // namespace mechanics_core::monster::pathing
