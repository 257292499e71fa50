#pragma once
// The collision stage's broad phase: which pairs of colliders are worth the exact pair test.
//
// The answer is exactly the all-pairs rule's, in its order: every pair of colliders whose layers
// meet and whose bounding boxes are not clearly apart, the earlier one in the query's order (spawn
// order) first, sorted by the first, then the second. It is only found faster. The static colliders
// (the walls, most of a map's colliders) are kept here between steps and told only what changed;
// they sit in a uniform grid that is rebuilt when one of them changes, together with the static
// pairs that can meet. Each step only the movers are given: each is tested against the cells its box
// overlaps, and against the movers whose reach along x overlaps its own (a sweep over the movers
// sorted by their left ends, so movers on other maps or far apart on one are never compared). A
// collider too large for the grid, or with a position or size that is not finite, is tested against
// every other one.

#include "core/collisions/collider.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/math/vec.hpp"

#include <cstdint>
#include <span>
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
  uint64_t order = 0;  // the entity's place in the query's order (its spawn sequence)
};

// The cheap tests in front of the exact one. The boxes' reach is widened a little so that rounding
// never lets them drop a pair that the exact test would find overlapping.
inline bool bodies_meet(const Body& a, const Body& b) { return (b.mask & a.layer) != 0 || (a.mask & b.layer) != 0; }
bool boxes_apart(const Body& a, const Body& b);

class BroadPhase {
 public:
  // Two colliders worth the exact test, the earlier in the query's order first.
  struct Pair {
    const Body* first = nullptr;
    const Body* second = nullptr;
  };

  // The static colliders, kept between steps. place_static adds one or brings it up to date (the
  // body's collider is copied); the grid is rebuilt at the next step only when a static's box or
  // layers really changed, appeared or went.
  void place_static(const Body& body);
  void remove_static(engine::Entity entity);
  void clear_statics();
  std::size_t static_count() const { return statics_.size(); }

  // The candidate pairs of the statics and this step's movers (any order), in all-pairs order.
  // The result, and the bodies it points to, stay valid until the next call of any of these.
  const std::vector<Pair>& candidates(std::span<const Body> movers);

  // How often the static grid has been built (for tests: it is rebuilt only when a static collider
  // changes, appears or goes).
  uint64_t grid_builds() const { return grid_builds_; }

 private:
  struct CellRange {
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0 or y1 < y0
    bool empty() const { return x1 < x0 || y1 < y0; }
    int64_t count() const { return empty() ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
  };
  // A pair with the two places in the query's order, for sorting.
  struct Ordered {
    uint64_t first_order = 0, second_order = 0;
    Pair pair;
    bool operator<(const Ordered& other) const {
      return first_order < other.first_order || (first_order == other.first_order && second_order < other.second_order);
    }
  };

  void rebuild();
  CellRange cells_of(engine::Vec2 position, engine::Vec2 half_size) const;
  // Calls visit(static ordinal) once for every gridded static whose cells meet the range.
  template <class Visit>
  void visit_statics(const CellRange& range, Visit visit);
  static void add_if_near(std::vector<Ordered>& to, const Body& a, const Body& b);

  // The static colliders, by ordinal (in no particular order), each with its own copy of its
  // collider; where each entity's is, by entity index.
  std::vector<Body> statics_;
  std::vector<Collider> static_colliders_;
  std::vector<uint32_t> ordinal_of_;
  bool statics_changed_ = true;
  std::vector<bool> static_gridded_;
  std::vector<uint32_t> loose_statics_;
  // The grid: cell (x, y) holds the ordinals items_[start_[c] .. start_[c + 1]) with c = y·nx + x.
  double origin_x_ = 0, origin_y_ = 0, cell_ = 64;
  int64_t nx_ = 0, ny_ = 0;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> items_;
  // Every layer and every mask bit of the gridded statics.
  uint32_t static_layers_ = 0, static_masks_ = 0;
  // The pairs of statics that can meet, in all-pairs order.
  std::vector<Ordered> static_pairs_;
  // Marks the statics already visited for one query.
  std::vector<uint32_t> stamp_;
  uint32_t stamp_now_ = 0;

  // A mover's reach along x, for the sweep that pairs the movers.
  struct Reach {
    double low = 0, high = 0;
    uint32_t index = 0;  // place in the movers' list
  };

  std::vector<uint32_t> gridded_movers_;  // places in the movers' list
  std::vector<CellRange> mover_cells_;    // the grid cells each looks at (none when no static can meet it)
  std::vector<Reach> sweep_;
  std::vector<uint32_t> loose_movers_;
  std::vector<bool> is_loose_;
  std::vector<Ordered> step_pairs_;
  std::vector<Pair> pairs_;
  uint64_t grid_builds_ = 0;
};

}  // namespace mechanics_core::collisions
