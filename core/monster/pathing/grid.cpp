/*
 * Turns maps into grids of 16-unit cells and answers which cells are blocked or have room around
 * them. The set of blocked cells is filled first; index() then derives the byte raster and the
 * region numbers from it, and look-ups fall back on the set when there is no raster. After a
 * change to the set or the bounds, index() must run again. PathfindingSystem holds one grid per
 * map name, and the update system decides when the maps are read anew.
 */
#include "core/monster/pathing/grid.hpp"

#include <algorithm>
#include <deque>

#include "engine/math/float.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::monster::pathing {

namespace {

// Bounds larger than this many cells get no raster: their look-ups go to the set.
constexpr int64_t kMaxRasterCells = int64_t{1} << 22;

// Saturates, so a step past the int32 limits stays at the limit instead of wrapping to the far
// side.
GridPosition offset(GridPosition p, int32_t dx, int32_t dy) {
  return {engine::saturating_add(p.x, dx), engine::saturating_add(p.y, dy)};
}

// The breadth-first flood of both nearest-cell searches; `accept` decides which in-bounds cell
// will do.
template <class Accept>
std::optional<GridPosition> flood(GridPosition start, const MapGrid& grid, Accept accept) {
  std::deque<GridPosition> queue{start};
  std::unordered_set<GridPosition> visited{start};
  std::size_t taken = 0;
  while (!queue.empty()) {
    // Bounds the work on large blocked areas; running out looks the same to the caller as finding
    // no cell.
    if (++taken > kFloodNodeBudget) return std::nullopt;
    const GridPosition cell = queue.front();
    queue.pop_front();
    // The start may lie out of bounds. It is then not accepted, but its in-bounds neighbours are
    // still queued, so a start just outside the edge finds its way in.
    if (grid.in_bounds(cell) && accept(cell)) return cell;
    for (const Step& step : kNeighbours) {
      const GridPosition next = offset(cell, step.dx, step.dy);
      // Marked when queued, not when taken, so that no cell enters the queue twice.
      if (grid.in_bounds(next) && visited.insert(next).second) queue.push_back(next);
    }
  }
  return std::nullopt;
}

// The inclusive cell range of [lo, hi] in world units, cut to the bounds [min, max]; empty (first
// above last) when nothing of it lies inside.
std::pair<int64_t, int64_t> cells_within(float lo, float hi, int32_t min, int32_t max) {
  // Held in 64 bits so that a loop can step past an upper end at the int32 maximum without
  // overflow.
  return {std::max<int64_t>(cell_of(lo), min), std::min<int64_t>(cell_of(hi), max)};
}

}  // namespace

// 0.0625 is 1/16. Rounding down, not towards zero, keeps negative positions apart: 40 gives cell 2
// and -1 gives cell -1.
int32_t cell_of(float v) { return engine::saturating_cast<int32_t>(engine::f32::floor(v * 0.0625f)); }

GridPosition cell_of(engine::Vec2 p) { return {cell_of(p.x), cell_of(p.y)}; }

// The 8 is half a cell: cell 2 spans 32 to 48 and its centre is 40.
engine::Vec2 cell_centre(GridPosition cell) {
  return {static_cast<float>(cell.x) * kCellSize + 8.0f, static_cast<float>(cell.y) * kCellSize + 8.0f};
}

// A cell out of bounds is looked up in the set, which the map builder fills only within the
// bounds, so callers that care about the edge must test in_bounds too.
bool MapGrid::is_blocked(GridPosition p) const {
  if (!raster_.empty() && in_bounds(p)) return (raster_[raster_index(p)] & kBlocked) != 0;
  return blocked_cells.contains(p);
}

bool MapGrid::clear_from_set(GridPosition p) const {
  if (!in_bounds(p) || blocked_cells.contains(p)) return false;
  // Relies on the first four kNeighbours being the orthogonal steps; otherwise this answer and the
  // raster's would differ.
  for (int k = 0; k < 4; ++k) {
    const GridPosition n = offset(p, kNeighbours[k].dx, kNeighbours[k].dy);
    if (!in_bounds(n) || blocked_cells.contains(n)) return false;
  }
  return true;
}

bool MapGrid::is_clear(GridPosition p) const {
  if (!in_bounds(p)) return false;
  if (!raster_.empty()) return (raster_[raster_index(p)] & kNotClear) == 0;
  return clear_from_set(p);
}

void MapGrid::index() {
  // Emptied before the early returns, since an empty raster is what sends look-ups to the set.
  raster_.clear();
  free_region_.clear();
  clear_region_.clear();
  width_ = 0;
  if (min_cell.x > max_cell.x || min_cell.y > max_cell.y) return;
  // Widened before subtracting, as the span between two int32 bounds may not fit in 32 bits.
  const int64_t width = int64_t{max_cell.x} - min_cell.x + 1;
  const int64_t height = int64_t{max_cell.y} - min_cell.y + 1;
  // Dividing avoids overflow in width × height, and height is at least 1 here. A grid of 2048 ×
  // 2048 cells just fits.
  if (width > kMaxRasterCells / height) return;
  width_ = static_cast<std::size_t>(width);
  raster_.assign(static_cast<std::size_t>(width * height), 0);
  for (const GridPosition& p : blocked_cells) {
    if (in_bounds(p)) raster_[raster_index(p)] |= kBlocked;
  }
  // Not clear: blocked, or an orthogonal neighbour blocked or beyond the edge.
  const std::size_t height_cells = static_cast<std::size_t>(height);
  for (std::size_t row = 0; row < height_cells; ++row) {
    for (std::size_t col = 0; col < width_; ++col) {
      const std::size_t i = row * width_ + col;
      // The edge tests must stay ahead of the neighbour reads: short-circuiting keeps those
      // indices inside the raster.
      const bool not_clear = (raster_[i] & kBlocked) != 0 || row == 0 || col == 0 || row + 1 == height_cells ||
                             col + 1 == width_ || (raster_[i - 1] & kBlocked) != 0 ||
                             (raster_[i + 1] & kBlocked) != 0 || (raster_[i - width_] & kBlocked) != 0 ||
                             (raster_[i + width_] & kBlocked) != 0;
      if (not_clear) raster_[i] |= kNotClear;
    }
  }
  free_region_ = regions(kBlocked);
  clear_region_ = regions(kNotClear);
}

// Numbers the connected areas from 1 and leaves 0 for closed cells, so two open cells are joined
// by kNeighbours steps exactly when their numbers match. Needs a raster whose closed_by bits are
// complete and a width_ above 0, both of which index() sees to.
std::vector<uint32_t> MapGrid::regions(uint8_t closed_by) const {
  std::vector<uint32_t> region(raster_.size(), 0);
  const auto width = static_cast<int64_t>(width_);
  const auto height = static_cast<int64_t>(raster_.size() / width_);
  struct Cell {
    int64_t col, row;
  };
  // An explicit stack, as recursion over a large open area could go millions of calls deep.
  std::vector<Cell> pending;
  uint32_t next = 0;
  for (int64_t seed_row = 0; seed_row < height; ++seed_row) {
    for (int64_t seed_col = 0; seed_col < width; ++seed_col) {
      const auto seed = static_cast<std::size_t>(seed_row * width + seed_col);
      if ((raster_[seed] & closed_by) != 0 || region[seed] != 0) continue;
      region[seed] = ++next;
      pending.push_back({seed_col, seed_row});
      while (!pending.empty()) {
        const Cell cell = pending.back();
        pending.pop_back();
        for (const Step& step : kNeighbours) {
          // Signed column and row let a step off the edge show as -1 instead of landing in the
          // adjacent row.
          const int64_t c = cell.col + step.dx;
          const int64_t r = cell.row + step.dy;
          if (c < 0 || r < 0 || c >= width || r >= height) continue;
          const auto j = static_cast<std::size_t>(r * width + c);
          if ((raster_[j] & closed_by) != 0 || region[j] != 0) continue;
          region[j] = next;
          pending.push_back({c, r});
        }
      }
    }
  }
  return region;
}

namespace {

// The grid's bounds and blocked cells, without its look-ups.
MapGrid unindexed_grid(const map::Map& map) {
  MapGrid grid;
  grid.min_cell = {cell_of(map.min_x), cell_of(map.min_y)};
  // The cell holding the far edge is included: a width of 1280 from 0 gives columns 0 to 80, 81 in
  // all.
  grid.max_cell = {cell_of(map.min_x + map.width), cell_of(map.min_y + map.height)};

  for (const map::Obstacle& obstacle : map.obstacles) {
    const float px = obstacle.position.x;
    const float py = obstacle.position.y;
    if (const auto* rect = obstacle.shape.get_if<map::ObstacleShape::Rectangle>()) {
      const float hx = rect->value.x;
      const float hy = rect->value.y;
      // Touching a cell is enough to block it: centre 16 with half width 16 spans 0 to 32 and
      // blocks columns 0, 1 and 2.
      const auto [x0, x1] = cells_within(px - hx, px + hx, grid.min_cell.x, grid.max_cell.x);
      const auto [y0, y1] = cells_within(py - hy, py + hy, grid.min_cell.y, grid.max_cell.y);
      for (int64_t x = x0; x <= x1; ++x) {
        for (int64_t y = y0; y <= y1; ++y) grid.blocked_cells.insert({static_cast<int32_t>(x), static_cast<int32_t>(y)});
      }
    } else if (const auto* capsule = obstacle.shape.get_if<map::ObstacleShape::Capsule2d>()) {
      // A disc of radius + half length; the capsule's orientation plays no part.
      const float r = capsule->value.radius;
      const float h = capsule->value.half_length;
      const float reach = r + h;
      const auto [x0, x1] = cells_within(px - r - h, px + r + h, grid.min_cell.x, grid.max_cell.x);
      const auto [y0, y1] = cells_within(py - r - h, py + r + h, grid.min_cell.y, grid.max_cell.y);
      for (int64_t x = x0; x <= x1; ++x) {
        for (int64_t y = y0; y <= y1; ++y) {
          const GridPosition cell{static_cast<int32_t>(x), static_cast<int32_t>(y)};
          // Here the cell's centre must lie within reach. A disc of reach 8 on a cell corner
          // blocks nothing, as the nearest centres are about 11.3 away.
          if (cell_centre(cell).distance({px, py}) <= reach) grid.blocked_cells.insert(cell);
        }
      }
    }
  }
  return grid;
}

}  // namespace

MapGrid build_map_grid(const map::Map& map) {
  MapGrid grid = unindexed_grid(map);
  grid.index();
  return grid;
}

void PathfindingSystem::rebuild(const map::Map& map) {
  MapGrid grid = unindexed_grid(map);
  auto known = grids.find(map.name);
  // Compared before indexing, so an unchanged map skips the costly part. This needs an equality
  // that ignores the derived look-ups, which the new grid does not have yet.
  if (known != grids.end() && known->second == grid) return;
  grid.index();
  grids.insert_or_assign(map.name, std::move(grid));
}

bool PathfindingSystem::is_position_blocked_with_padding(GridPosition pos, int32_t padding, const MapGrid& grid) {
  if (grid.is_blocked(pos)) return true;
  // With padding 1 a diagonal step (1 + 1 = 2) is beyond the limit of 1, which leaves the four
  // cells is_clear already covers.
  if (padding == 1 && grid.in_bounds(pos)) return !grid.is_clear(pos);
  const float limit = static_cast<float>(padding) * static_cast<float>(padding);
  for (int64_t dx = -int64_t{padding}; dx <= padding; ++dx) {
    for (int64_t dy = -int64_t{padding}; dy <= padding; ++dy) {
      if (dx == 0 && dy == 0) continue;
      // Keeps the padding round: for padding 2 the limit is 4, so (1, 1) counts and (2, 1) does
      // not.
      if (static_cast<float>(dx * dx + dy * dy) > limit) continue;
      const GridPosition cell = offset(pos, static_cast<int32_t>(dx), static_cast<int32_t>(dy));
      // Cells beyond the edge count as blocked, so padding also keeps a distance from the map's
      // border.
      if (!grid.in_bounds(cell) || grid.is_blocked(cell)) return true;
    }
  }
  return false;
}

std::optional<GridPosition> PathfindingSystem::find_nearest_valid_position_in_map(GridPosition pos,
                                                                                 const MapGrid& grid) {
  // The flood passes through blocked cells, so the result may lie across a wall from pos.
  return flood(pos, grid, [&](GridPosition cell) { return !grid.is_blocked(cell); });
}

std::optional<GridPosition> PathfindingSystem::find_nearest_valid_position_with_padding(GridPosition pos,
                                                                                       const MapGrid& grid) {
  return flood(pos, grid, [&](GridPosition cell) { return grid.is_clear(cell); });
}

void update_pathfinding_system(engine::Res<engine::Time<engine::Fixed>> time, engine::Query<const map::Map&> maps,
                               engine::Query<engine::Entity, engine::Changed<map::Map>> changed_maps,
                               engine::Local<MapsSinceRebuild> since, engine::ResMut<PathfindingSystem> pathfinding) {
  // This system's own writes are older than its next run, so only others' count here.
  if (pathfinding.is_changed() || !changed_maps.is_empty()) since->changed = true;
  const double now = static_cast<double>(time->elapsed_secs());
  // Comes after the flag is gathered, so a change seen between two due times is kept until the
  // next one.
  if (now - pathfinding.get().last_update < kRebuildSeconds) return;
  if (!since->changed) {
    // Restarts the interval, so a change arriving just after this waits almost a full
    // kRebuildSeconds.
    pathfinding->last_update = now;
    return;
  }
  since->changed = false;
  pathfinding->update_from_maps(maps, now);
}

}  // namespace mechanics_core::monster::pathing
