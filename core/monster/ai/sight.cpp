/*
 * Answers whether a straight segment between two points of a map is free of walls. Obstacles are
 * copied into one list per map, and a grid over each list narrows a query to the walls near the
 * segment; the exact test then decides, so the grid affects speed and not the answer. Grids hold
 * wall numbers into the indexed copy of the list, so both must change together. The gathering
 * system refreshes them only after a wall was added, changed or removed.
 */
#include "core/monster/ai/sight.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "engine/math/float.hpp"

namespace mechanics_core::monster::ai {

namespace {

// The ray from `from` along the unit `dir`, limited to `dist`.
bool blocks(const Wall& wall, engine::Vec2 from, engine::Vec2 dir, float dist) {
  if (const auto* capsule = wall.shape.get_if<map::ObstacleShape::Capsule2d>()) {
    const float radius = capsule->value.radius;
    // A capsule counts as a circle of its radius. p is negative while the ray heads for the
    // centre, q is the offset across the ray, and s is negative when the line misses. From (0, 0)
    // along (1, 0), a circle at (100, 30) with radius 50 has p = -100 and s = 1600, so it is
    // entered at 100 - 40 = 60. A start inside gives a negative t and blocks.
    const engine::Vec2 o = from - wall.centre;
    const float p = o.dot(dir);
    const engine::Vec2 q = o - dir * p;
    const float s = radius * radius - q.length_squared();
    if (s < 0.0f || std::copysign(p * p, -p) < -s) return false;
    const float t = -p - engine::f32::sqrt(s);
    return t <= dist;
  }
  const auto& half = wall.shape.get_if<map::ObstacleShape::Rectangle>()->value;
  const engine::Vec2 lo = wall.centre - half;
  const engine::Vec2 hi = wall.centre + half;
  auto slab = [&](float origin, float d, float min, float max, float& t_near, float& t_far) {
    // A zero component of the direction makes this infinite. A start strictly between the two
    // sides then gets -infinity to +infinity, so this axis sets no limit. The sign bit, unlike a
    // comparison with 0, also picks the right sides for -0.
    const float inv = 1.0f / d;
    const bool positive = !std::signbit(d);
    t_near = ((positive ? min : max) - origin) * inv;
    t_far = ((positive ? max : min) - origin) * inv;
  };
  float near_x = 0.0f, far_x = 0.0f, near_y = 0.0f, far_y = 0.0f;
  slab(from.x, dir.x, lo.x, hi.x, near_x, far_x);
  slab(from.y, dir.y, lo.y, hi.y, near_y, far_y);
  // Clamped to 0 and dist, so a wall behind the start or beyond the target does not block.
  const float t_min = engine::max(engine::max(near_x, near_y), 0.0f);
  const float t_max = engine::min(engine::min(far_x, far_y), dist);
  return t_min <= t_max;
}

}  // namespace

bool clear_between(engine::Vec2 from, engine::Vec2 to, const std::vector<Wall>& walls) {
  const engine::Vec2 v = to - from;
  // Equal points have no direction to normalise, and count as not in sight even without walls.
  if (v.length_squared() <= 0.0f) return false;
  const float dist = v.length();
  const engine::Vec2 dir = v / dist;
  for (const Wall& wall : walls) {
    if (blocks(wall, from, dir, dist)) return false;
  }
  return true;
}

bool check_line_of_sight(engine::Vec2 from, engine::Vec2 to, const Obstacles& obstacles, std::string_view map) {
  std::vector<Wall> walls;
  for (auto [entity, obstacle, transform, marker] : obstacles) {
    // The list is built anew on each call, which suits a single test; repeated tests are cheaper
    // through WallsByMap.
    if (marker.value == map) walls.push_back({obstacle.shape, transform.translation.truncate()});
  }
  return clear_between(from, to, walls);
}

namespace {

// The grid's cells are at least this wide, doubled until a map has at most kCellsPerWall cells per
// wall (or 4,096); a wall that would cover more than kMostCellsPerWall cells is tested by every
// segment instead.
constexpr double kSmallestCell = 64.0;
constexpr int64_t kCellsPerWall = 16;
constexpr int64_t kMostCellsPerWall = 1024;

bool finite(engine::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The same walls to the bit (a wall that is not a number is still the same wall).
bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool same_walls(const std::vector<Wall>& a, const std::vector<Wall>& b) {
  // Order counts too: the same walls in another order are reported as different, since the grid
  // refers to walls by their place in the list.
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const Wall& x = a[k];
    const Wall& y = b[k];
    // The shape kinds are compared first, so the lookups on y below find the same kind as on x.
    if (!same_bits(x.centre.x, y.centre.x) || !same_bits(x.centre.y, y.centre.y) || x.shape.index() != y.shape.index()) {
      return false;
    }
    if (const auto* capsule = x.shape.get_if<map::ObstacleShape::Capsule2d>()) {
      const auto& other = y.shape.get_if<map::ObstacleShape::Capsule2d>()->value;
      if (!same_bits(capsule->value.radius, other.radius) || !same_bits(capsule->value.half_length, other.half_length)) {
        return false;
      }
    } else {
      const engine::Vec2 half = x.shape.get_if<map::ObstacleShape::Rectangle>()->value;
      const engine::Vec2 other = y.shape.get_if<map::ObstacleShape::Rectangle>()->value;
      if (!same_bits(half.x, other.x) || !same_bits(half.y, other.y)) return false;
    }
  }
  return true;
}

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box a wall can block sight in, widened by a unit (and a little more far from the origin) so
// that no rounding of the exact test can reach past it. None when it is not finite.
std::optional<Box> reach_of(const Wall& wall) {
  double hx = 0, hy = 0;
  if (const auto* capsule = wall.shape.get_if<map::ObstacleShape::Capsule2d>()) {
    hx = hy = std::fabs(static_cast<double>(capsule->value.radius));
  } else {
    const engine::Vec2 half = wall.shape.get_if<map::ObstacleShape::Rectangle>()->value;
    hx = std::fabs(static_cast<double>(half.x));
    hy = std::fabs(static_cast<double>(half.y));
  }
  const double cx = wall.centre.x, cy = wall.centre.y;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(hx) || !std::isfinite(hy)) return std::nullopt;
  // A radius of 50 at x = 100 gives a margin of 1.0015, so the box runs from 48.9985 to 151.0015.
  const double mx = 1.0 + (std::fabs(cx) + hx) * 1e-5, my = 1.0 + (std::fabs(cy) + hy) * 1e-5;
  return Box{cx - hx - mx, cy - hy - my, cx + hx + mx, cy + hy + my};
}

}  // namespace

void WallsByMap::gather(const Obstacles& obstacles) {
  // Only the lists are emptied. The map entries stay, so their grids can be kept if the same walls
  // come back.
  for (MapWalls& map : maps_) map.walls.clear();
  entities_.clear();
  // Walls come map by map, so the map of the wall before is looked at first.
  std::size_t last = maps_.size();
  for (auto [entity, obstacle, transform, marker] : obstacles) {
    entities_.push_back(entity);
    if (last == maps_.size() || maps_[last].name != marker.value) {
      last = 0;
      while (last < maps_.size() && maps_[last].name != marker.value) ++last;
      if (last == maps_.size()) maps_.push_back(MapWalls{marker.value, {}, {}, {}});
    }
    maps_[last].walls.push_back({obstacle.shape, transform.translation.truncate()});
  }
  std::sort(entities_.begin(), entities_.end());
  for (MapWalls& map : maps_) {
    // A map whose walls did not change keeps its grid. For the others the copy must be made before
    // build, which reads only the indexed list.
    if (same_walls(map.walls, map.indexed)) continue;
    map.indexed = map.walls;
    build(map);
  }
}

void WallsByMap::build(MapWalls& map) {
  ++grid_builds_;
  Grid& grid = map.grid;
  grid = Grid{};
  const std::size_t n = map.indexed.size();
  // The stamps are shared by all maps and indexed by wall number, so they must cover the longest
  // list. New entries start at 0, a value no query uses as its stamp.
  if (stamp_.size() < n) stamp_.resize(n, 0u);

  std::vector<std::optional<Box>> boxes(n);
  bool any = false;
  Box bounds;
  for (std::size_t k = 0; k < n; ++k) {
    boxes[k] = reach_of(map.indexed[k]);
    if (!boxes[k]) continue;
    const Box& b = *boxes[k];
    if (!any) bounds = b;
    bounds = {std::min(bounds.x0, b.x0), std::min(bounds.y0, b.y0), std::max(bounds.x1, b.x1), std::max(bounds.y1, b.y1)};
    any = true;
  }
  if (!any) {
    // Without one finite box there is no area to divide, so each wall is tested by every segment.
    for (std::size_t k = 0; k < n; ++k) grid.loose.push_back(static_cast<uint32_t>(k));
    return;
  }
  const double most_cells = static_cast<double>(std::max<int64_t>(4096, kCellsPerWall * static_cast<int64_t>(n)));
  grid.origin_x = bounds.x0;
  grid.origin_y = bounds.y0;
  grid.cell = kSmallestCell;
  // Bounds of 10,000 by 10,000 with 10 walls allow 4,096 cells: size 64 needs 157 × 157, 128 needs
  // 79 × 79, and 256 fits with 40 × 40. The count is kept in doubles, so wide bounds cannot
  // overflow an integer.
  while ((std::floor((bounds.x1 - bounds.x0) / grid.cell) + 1) * (std::floor((bounds.y1 - bounds.y0) / grid.cell) + 1) >
         most_cells) {
    grid.cell *= 2;
  }
  grid.nx = static_cast<int64_t>(std::floor((bounds.x1 - bounds.x0) / grid.cell)) + 1;
  grid.ny = static_cast<int64_t>(std::floor((bounds.y1 - bounds.y0) / grid.cell)) + 1;

  struct Range {
    // The default is an empty range, so the filling pass skips walls that went to the loose list.
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  };
  const auto cell_x = [&](double x) {
    return std::clamp(static_cast<int64_t>(std::floor((x - grid.origin_x) / grid.cell)), int64_t{0}, grid.nx - 1);
  };
  const auto cell_y = [&](double y) {
    return std::clamp(static_cast<int64_t>(std::floor((y - grid.origin_y) / grid.cell)), int64_t{0}, grid.ny - 1);
  };
  std::vector<Range> ranges(n);
  const auto cells = static_cast<std::size_t>(grid.nx * grid.ny);
  grid.start.assign(cells + 1, 0u);
  for (std::size_t k = 0; k < n; ++k) {
    if (!boxes[k]) {
      grid.loose.push_back(static_cast<uint32_t>(k));
      continue;
    }
    const Range r{cell_x(boxes[k]->x0), cell_y(boxes[k]->y0), cell_x(boxes[k]->x1), cell_y(boxes[k]->y1)};
    if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > kMostCellsPerWall) {
      grid.loose.push_back(static_cast<uint32_t>(k));
      continue;
    }
    ranges[k] = r;
    for (int64_t y = r.y0; y <= r.y1; ++y) {
      // Counts are stored one place further on, so that the running sum below turns them into
      // start offsets: counts 2, 0, 1 become 0, 2, 2, 3, and cell c owns the items from start[c]
      // up to start[c + 1].
      for (int64_t x = r.x0; x <= r.x1; ++x) ++grid.start[static_cast<std::size_t>(y * grid.nx + x) + 1];
    }
  }
  for (std::size_t c = 0; c < cells; ++c) grid.start[c + 1] += grid.start[c];
  grid.items.resize(grid.start[cells]);
  // The next free place of each cell. It is a copy because start must keep the offsets for the
  // queries.
  std::vector<uint32_t> fill(grid.start.begin(), grid.start.end() - 1);
  for (std::size_t k = 0; k < n; ++k) {
    const Range& r = ranges[k];
    for (int64_t y = r.y0; y <= r.y1; ++y) {
      for (int64_t x = r.x0; x <= r.x1; ++x) grid.items[fill[static_cast<std::size_t>(y * grid.nx + x)]++] = static_cast<uint32_t>(k);
    }
  }
}

// The reference points into this object, so the next gather can change what it shows.
const std::vector<Wall>& WallsByMap::of(std::string_view map) const {
  for (const MapWalls& walls : maps_) {
    if (walls.name == map) return walls.walls;
  }
  return none_;
}

bool WallsByMap::clear(engine::Vec2 from, engine::Vec2 to, std::string_view map) const {
  for (const MapWalls& walls : maps_) {
    if (walls.name == map) return clear_in(walls, from, to);
  }
  // A map that has no entry counts as having no walls, yet equal points still give false.
  return clear_between(from, to, none_);
}

// Though const, this writes the shared stamps, so two queries must not run on one object at the
// same time.
bool WallsByMap::clear_in(const MapWalls& map, engine::Vec2 from, engine::Vec2 to) const {
  const engine::Vec2 v = to - from;
  if (v.length_squared() <= 0.0f) return false;
  const float dist = v.length();
  // Positions or lengths beyond the grid's reckoning: every wall, as the plain test does.
  if (!finite(from) || !finite(to) || !std::isfinite(dist)) {
    return clear_between(from, to, map.walls);
  }
  const engine::Vec2 dir = v / dist;
  const Grid& grid = map.grid;
  for (uint32_t k : grid.loose) {
    if (blocks(map.indexed[k], from, dir, dist)) return false;
  }
  if (grid.nx == 0) return true;
  // A new number per query makes the old stamps invalid without clearing them. When it wraps to 0
  // they are cleared once, or an old stamp could match and hide a wall.
  if (++stamp_now_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0u);
    stamp_now_ = 1;
  }

  // Row by row of cells, the cells that the segment's part inside the row spans.
  const double x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
  const double low_y = std::min(y0, y1), high_y = std::max(y0, y1);
  // Cell numbers, one past the grid at most on either side.
  const auto number = [](double at, double origin, double cell, int64_t n) {
    // Clamped before the cast, as a double too large for int64_t has no defined conversion. With
    // origin 0, cell 64 and 10 cells, 200 gives 3, -500 gives -1 and 9000 gives 10, so a segment
    // wholly to one side yields an empty loop.
    return static_cast<int64_t>(std::clamp(std::floor((at - origin) / cell), -1.0, static_cast<double>(n)));
  };
  const auto row_of = [&](double y) { return number(y, grid.origin_y, grid.cell, grid.ny); };
  const auto column_of = [&](double x) { return number(x, grid.origin_x, grid.cell, grid.nx); };
  const int64_t first_row = std::max<int64_t>(row_of(low_y), 0), last_row = std::min(row_of(high_y), grid.ny - 1);
  for (int64_t row = first_row; row <= last_row; ++row) {
    double xa = std::min(x0, x1), xb = std::max(x0, x1);
    // Clips the segment to the row's height. From (0, 0) to (200, 100) with cell 64 and origin 0,
    // row 0 spans x from 0 to 128, columns 0 to 2, and row 1 spans 128 to 200, columns 2 to 3. A
    // level segment keeps its whole width, which also avoids dividing by zero.
    if (y1 != y0) {
      const double bottom = std::max(low_y, grid.origin_y + static_cast<double>(row) * grid.cell);
      const double top = std::min(high_y, grid.origin_y + static_cast<double>(row + 1) * grid.cell);
      const double at_bottom = x0 + (bottom - y0) * (x1 - x0) / (y1 - y0);
      const double at_top = x0 + (top - y0) * (x1 - x0) / (y1 - y0);
      xa = std::max(std::min(at_bottom, at_top), std::min(x0, x1));
      xb = std::min(std::max(at_bottom, at_top), std::max(x0, x1));
    }
    const int64_t first = std::max<int64_t>(column_of(xa), 0), last = std::min(column_of(xb), grid.nx - 1);
    for (int64_t column = first; column <= last; ++column) {
      const auto c = static_cast<std::size_t>(row * grid.nx + column);
      for (uint32_t i = grid.start[c]; i < grid.start[c + 1]; ++i) {
        const uint32_t k = grid.items[i];
        // A wall lies in each cell its box touches, so without the stamp it would be tested again
        // in the next cell.
        if (stamp_[k] == stamp_now_) continue;
        stamp_[k] = stamp_now_;
        if (blocks(map.indexed[k], from, dir, dist)) return false;
      }
    }
  }
  return true;
}

void gather_sight_walls(ChangedWalls changed, MovedWalls moved, RemappedWalls remapped,
                        engine::RemovedComponents<map::Obstacle> removed_walls,
                        engine::RemovedComponents<engine::Transform> removed_transforms,
                        engine::RemovedComponents<map::MapMarker> removed_markers, Obstacles obstacles,
                        engine::ResMut<WallsByMap> walls) {
  bool stale = !changed.is_empty() || !moved.is_empty() || !remapped.is_empty();
  // Every removal is read, so that the next run starts after them.
  for ([[maybe_unused]] engine::Entity e : removed_walls.read()) stale = true;
  // Other entities lose these components too, so only those held from the last gather count. Once
  // stale is set the check is skipped, but the loop still reads the remaining removals.
  for (engine::Entity e : removed_transforms.read()) stale = stale || walls.get().holds(e);
  for (engine::Entity e : removed_markers.read()) stale = stale || walls.get().holds(e);
  if (stale) walls->gather(obstacles);
}

}  // namespace mechanics_core::monster::ai
