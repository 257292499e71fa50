#pragma once
// The collision stage's broad phase: which pairs of colliders are worth the exact pair test.
//
// The answer is exactly the all-pairs rule's, in its order: every pair i < j of the step's list
// whose layers meet and whose bounding boxes are not clearly apart, sorted by i, then j. It is only
// found faster. The static colliders (the walls, most of a map's colliders) sit in a uniform grid
// that is rebuilt when one of them changes, together with the static pairs that can meet; each mover
// is tested against the cells its box overlaps, and against the movers whose reach along x overlaps
// its own (a sweep over the movers sorted by their left ends, so movers on other maps or far apart
// on one are never compared). A collider too large for the grid, or with a position or size that is
// not finite, is tested against every other one.

#include "core/collisions/collider.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/math/vec.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace mechanics_core::collisions {

// One collider as detection sees it this step: where it is, what it meets and the half size of its
// bounding box, kept side by side so that the pair tests read memory in order.
struct Body {
  engine::Entity entity;
  const Collider* collider = nullptr;
  engine::Vec2 position;
  engine::Vec2 half_size;
  uint32_t layer = 0;
  uint32_t mask = 0;
  bool fixed = false;  // carries Static: resolution never moves it
};

// The cheap tests in front of the exact one. The boxes' reach is widened a little so that rounding
// never lets them drop a pair that the exact test would find overlapping.
inline bool bodies_meet(const Body& a, const Body& b) { return (b.mask & a.layer) != 0 || (a.mask & b.layer) != 0; }
bool boxes_apart(const Body& a, const Body& b);

class BroadPhase {
 public:
  using Pair = std::pair<uint32_t, uint32_t>;  // positions in the step's list, first < second

  // The candidate pairs of this step's list, in all-pairs order. The result stays valid until the
  // next call.
  const std::vector<Pair>& candidates(std::span<const Body> bodies);

  // How often the static grid has been built (for tests: it is rebuilt only when a static collider
  // changes, appears or goes).
  uint64_t grid_builds() const { return grid_builds_; }

 private:
  struct StaticKey {
    engine::Entity entity;
    engine::Vec2 position;
    engine::Vec2 half_size;
    uint32_t layer = 0;
    uint32_t mask = 0;
    bool operator==(const StaticKey&) const = default;
  };
  struct CellRange {
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0 or y1 < y0
    bool empty() const { return x1 < x0 || y1 < y0; }
    int64_t count() const { return empty() ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
  };

  void rebuild();
  CellRange cells_of(engine::Vec2 position, engine::Vec2 half_size) const;
  // Calls visit(static ordinal) once for every gridded static whose cells meet the range.
  template <class Visit>
  void visit_statics(const CellRange& range, Visit visit);

  // The static colliders as last seen, in list order, and where they are in this step's list.
  std::vector<StaticKey> statics_;
  std::vector<StaticKey> seen_;
  std::vector<uint32_t> static_at_;
  std::vector<bool> static_gridded_;
  // The grid: cell (x, y) holds the ordinals items_[start_[c] .. start_[c + 1]) with c = y·nx + x.
  double origin_x_ = 0, origin_y_ = 0, cell_ = 64;
  int64_t nx_ = 0, ny_ = 0;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> items_;
  // Every layer and every mask bit of the gridded statics.
  uint32_t static_layers_ = 0, static_masks_ = 0;
  // The pairs of gridded statics that can meet, as static ordinals.
  std::vector<Pair> static_pairs_;
  // Marks the statics already visited for one query.
  std::vector<uint32_t> stamp_;
  uint32_t stamp_now_ = 0;

  // A mover's reach along x, for the sweep that pairs the movers.
  struct Reach {
    double low = 0, high = 0;
    uint32_t index = 0;  // list position
  };

  std::vector<uint32_t> movers_;  // gridded movers, list positions
  std::vector<CellRange> mover_cells_;  // the grid cells each mover looks at (none when no static can meet it)
  std::vector<Reach> sweep_;
  std::vector<uint32_t> loose_;   // list positions of colliders tested against everything
  std::vector<bool> is_loose_;
  std::vector<Pair> pairs_;
  uint64_t grid_builds_ = 0;
};

}  // namespace mechanics_core::collisions
