/*
 * Narrows one step's colliders down to the pairs worth a closer test. Statics are kept between
 * steps in a uniform grid; adding, changing or removing one marks the grid as changed, and the
 * next candidates call rebuilds it together with the list of static pairs. Movers are passed in on
 * each call, swept along x against each other and looked up in the grid against the statics.
 * Colliders that are not finite or cover too many cells are loose and skip these shortcuts. The
 * result is sorted, and its pairs point into the movers and the stored statics.
 */
#include "core/collisions/broad_phase.hpp"

#include <algorithm>
#include <cmath>

namespace mechanics_core::collisions {

using engine::Vec2;

namespace {

// A collider whose box would cover more cells than this is tested against everything instead.
constexpr int64_t kMostCellsPerCollider = 256;
// The grid never has more cells than this many per static collider (or 4,096 in all).
constexpr int64_t kCellsPerStatic = 16;
constexpr double kSmallestCell = 64.0;
constexpr uint32_t kNoStatic = UINT32_MAX;

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Half the box on one axis as the grid sees it: wider than any box the cheap test could still let
// meet, rounding of large coordinates included.
double grid_reach(float half, float position) {
  // For a half size of 20 at position 1,000 this is 20.02 + 0.01 + 0.001 = 20.031.
  return static_cast<double>(half) * 1.001 + 0.01 + std::fabs(static_cast<double>(position)) * 1e-6;
}

}  // namespace

// True only when the boxes clearly miss each other on one axis. With half sizes adding up to 30
// the distance must exceed 30.004, so a touching pair is kept. A NaN compares false and keeps its
// pair too.
bool boxes_apart(const Body& a, const Body& b) {
  auto apart = [](float distance, float reach) { return distance > reach * 1.0001f + 0.001f; };
  return apart(std::fabs(a.position.x - b.position.x), a.half_size.x + b.half_size.x) ||
         apart(std::fabs(a.position.y - b.position.y), a.half_size.y + b.half_size.y);
}

BroadPhase::CellRange BroadPhase::cells_of(Vec2 position, Vec2 half_size) const {
  CellRange range;
  if (nx_ == 0 || ny_ == 0) return range;
  const auto axis = [&](float p, float h, double origin, int64_t n, int64_t& lo, int64_t& hi) {
    const double reach = grid_reach(h, p);
    const double first = std::floor((static_cast<double>(p) - reach - origin) / cell_);
    const double last = std::floor((static_cast<double>(p) + reach - origin) / cell_);
    // A box off the grid must give an empty range, not the border cells. On an axis of 10 cells, a
    // box past the far end gives 10 to 9 and one before the start gives 0 to -1. Clamping before
    // the cast also keeps huge values from overflowing int64_t.
    lo = static_cast<int64_t>(std::clamp(first, 0.0, static_cast<double>(n)));
    hi = static_cast<int64_t>(std::clamp(last, -1.0, static_cast<double>(n - 1)));
  };
  axis(position.x, half_size.x, origin_x_, nx_, range.x0, range.x1);
  axis(position.y, half_size.y, origin_y_, ny_, range.y0, range.y1);
  return range;
}

// The pair is stored with the lower order first, whichever way round the caller names the two, so
// the result does not depend on which search found it.
inline void BroadPhase::add_if_near(std::vector<Ordered>& to, const Body& a, const Body& b) {
  if (!bodies_meet(a, b) || boxes_apart(a, b)) return;
  if (a.order < b.order) {
    to.push_back({a.order, b.order, {&a, &b}});
  } else {
    to.push_back({b.order, a.order, {&b, &a}});
  }
}

// Calls visit once for each static in the range, although a static is listed in every cell it
// covers. stamp_[k] holds the number of the last search that saw k, which saves clearing marks
// before each search.
template <class Visit>
void BroadPhase::visit_statics(const CellRange& range, Visit visit) {
  if (range.empty()) return;
  // When the counter wraps to 0, old stamps could equal new ones, so they are cleared and counting
  // restarts at 1.
  if (++stamp_now_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0u);
    stamp_now_ = 1;
  }
  for (int64_t y = range.y0; y <= range.y1; ++y) {
    for (int64_t x = range.x0; x <= range.x1; ++x) {
      const auto c = static_cast<std::size_t>(y * nx_ + x);
      for (uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
        const uint32_t k = items_[i];
        if (stamp_[k] == stamp_now_) continue;
        stamp_[k] = stamp_now_;
        visit(k);
      }
    }
  }
}

// Adds a static collider or updates it in place, found by its entity index. A body equal to the
// kept one leaves the grid alone, so placing the same static again costs no rebuild.
void BroadPhase::place_static(const Body& body) {
  const uint32_t index = body.entity.index;
  if (ordinal_of_.size() <= index) ordinal_of_.resize(std::size_t{index} + 1, kNoStatic);
  uint32_t& k = ordinal_of_[index];
  if (k == kNoStatic) {
    k = static_cast<uint32_t>(statics_.size());
    statics_.push_back(body);
    statics_.back().fixed = true;
    // The new body still points at the caller's collider; rebuild points it at this copy.
    static_colliders_.push_back(*body.collider);
    statics_changed_ = true;
    return;
  }
  // The shape may change without its box: the copy is kept up to date either way.
  static_colliders_[k] = *body.collider;
  Body& kept = statics_[k];
  const bool same = kept.entity == body.entity && kept.order == body.order && kept.position == body.position &&
                    kept.half_size == body.half_size && kept.layer == body.layer && kept.mask == body.mask;
  if (same) return;
  kept = body;
  kept.fixed = true;
  kept.collider = &static_colliders_[k];
  statics_changed_ = true;
}

void BroadPhase::remove_static(engine::Entity entity) {
  if (entity.index >= ordinal_of_.size()) return;
  const uint32_t k = ordinal_of_[entity.index];
  // The index may by now belong to another entity, whose collider must stay, so the whole entity
  // is compared.
  if (k == kNoStatic || statics_[k].entity != entity) return;
  ordinal_of_[entity.index] = kNoStatic;
  const auto last = static_cast<uint32_t>(statics_.size() - 1);
  // The last static fills the gap, which keeps the ordinals dense, and its own ordinal is
  // corrected. rebuild renews its collider pointer.
  if (k != last) {
    statics_[k] = statics_[last];
    static_colliders_[k] = std::move(static_colliders_[last]);
    ordinal_of_[statics_[k].entity.index] = k;
  }
  statics_.pop_back();
  static_colliders_.pop_back();
  statics_changed_ = true;
}

void BroadPhase::clear_statics() {
  statics_.clear();
  static_colliders_.clear();
  ordinal_of_.clear();
  statics_changed_ = true;
}

void BroadPhase::rebuild() {
  ++grid_builds_;
  statics_changed_ = false;
  const std::size_t n = statics_.size();
  for (std::size_t k = 0; k < n; ++k) statics_[k].collider = &static_colliders_[k];
  static_gridded_.assign(n, false);
  loose_statics_.clear();
  stamp_.assign(n, 0u);
  stamp_now_ = 0;
  static_pairs_.clear();
  nx_ = ny_ = 0;
  static_layers_ = static_masks_ = 0;
  start_.clear();
  items_.clear();

  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool any = false;
  for (const Body& s : statics_) {
    if (!finite(s.position) || !finite(s.half_size)) continue;
    const double rx = grid_reach(s.half_size.x, s.position.x), ry = grid_reach(s.half_size.y, s.position.y);
    const double x0 = s.position.x - rx, x1 = s.position.x + rx, y0 = s.position.y - ry, y1 = s.position.y + ry;
    if (!any) {
      min_x = x0, max_x = x1, min_y = y0, max_y = y1;
      any = true;
    }
    min_x = std::min(min_x, x0), max_x = std::max(max_x, x1);
    min_y = std::min(min_y, y0), max_y = std::max(max_y, y1);
  }

  std::vector<CellRange> ranges(n);
  if (any) {
    // Cells of at least kSmallestCell units, doubled until the grid is small for its statics.
    const double most_cells = static_cast<double>(std::max<int64_t>(4096, kCellsPerStatic * static_cast<int64_t>(n)));
    origin_x_ = min_x;
    origin_y_ = min_y;
    // With 100 statics spread over 10,000 by 10,000 units the limit is 4,096 cells: size 64 gives
    // 157 x 157 = 24,649, size 128 gives 6,241 and size 256 gives 1,600, so 256 is used.
    cell_ = kSmallestCell;
    while ((std::floor((max_x - min_x) / cell_) + 1) * (std::floor((max_y - min_y) / cell_) + 1) > most_cells) cell_ *= 2;
    nx_ = static_cast<int64_t>(std::floor((max_x - min_x) / cell_)) + 1;
    ny_ = static_cast<int64_t>(std::floor((max_y - min_y) / cell_)) + 1;

    const auto cells = static_cast<std::size_t>(nx_ * ny_);
    // start_ becomes the offsets into items_. Each cell's statics are counted one slot further on,
    // and the running sum turns counts of 2, 0 and 3 into 0, 2, 2, 5; cell c then owns the items
    // from start_[c] up to start_[c + 1].
    start_.assign(cells + 1, 0u);
    for (std::size_t k = 0; k < n; ++k) {
      const Body& s = statics_[k];
      if (!finite(s.position) || !finite(s.half_size)) continue;
      ranges[k] = cells_of(s.position, s.half_size);
      if (ranges[k].count() > kMostCellsPerCollider) continue;
      static_gridded_[k] = true;
      static_layers_ |= s.layer;
      static_masks_ |= s.mask;
      for (int64_t y = ranges[k].y0; y <= ranges[k].y1; ++y) {
        for (int64_t x = ranges[k].x0; x <= ranges[k].x1; ++x) ++start_[static_cast<std::size_t>(y * nx_ + x) + 1];
      }
    }
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    items_.resize(start_[cells]);
    // The next free slot of each cell, advanced while filling; start_ itself must keep the
    // offsets.
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t k = 0; k < n; ++k) {
      if (!static_gridded_[k]) continue;
      for (int64_t y = ranges[k].y0; y <= ranges[k].y1; ++y) {
        for (int64_t x = ranges[k].x0; x <= ranges[k].x1; ++x) items_[fill[static_cast<std::size_t>(y * nx_ + x)]++] = static_cast<uint32_t>(k);
      }
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!static_gridded_[k]) loose_statics_.push_back(static_cast<uint32_t>(k));
  }

  // The static pairs that can meet: they stay the same until a static collider changes.
  for (std::size_t k = 0; k < n; ++k) {
    if (!static_gridded_[k]) continue;
    visit_statics(ranges[k], [&](uint32_t m) {
      if (m > k) add_if_near(static_pairs_, statics_[k], statics_[m]);
    });
  }
  for (uint32_t k : loose_statics_) {
    for (uint32_t m = 0; m < n; ++m) {
      // A pair of loose statics is taken once, from the lower ordinal. A pair with a gridded
      // static comes up only here, so it is never skipped.
      if (m == k || (!static_gridded_[m] && m < k)) continue;
      add_if_near(static_pairs_, statics_[k], statics_[m]);
    }
  }
  std::sort(static_pairs_.begin(), static_pairs_.end());
}

// The returned list is a member that the next call overwrites, and its pairs point at the caller's
// movers, so the movers must stay in place while it is used.
const std::vector<BroadPhase::Pair>& BroadPhase::candidates(std::span<const Body> movers) {
  if (statics_changed_) rebuild();

  gridded_movers_.clear();
  mover_cells_.clear();
  loose_movers_.clear();
  is_loose_.assign(movers.size(), false);
  for (std::size_t i = 0; i < movers.size(); ++i) {
    const Body& b = movers[i];
    // Finiteness is checked first, as a NaN would pass through the clamp in cells_of into the cast
    // to an integer.
    const CellRange cells = finite(b.position) && finite(b.half_size) ? cells_of(b.position, b.half_size) : CellRange{};
    if (finite(b.position) && finite(b.half_size) && cells.count() <= kMostCellsPerCollider) {
      gridded_movers_.push_back(static_cast<uint32_t>(i));
      // A mover whose layers meet no gridded static's never looks at the grid.
      const bool meets_statics = (b.mask & static_layers_) != 0 || (b.layer & static_masks_) != 0;
      mover_cells_.push_back(meets_statics ? cells : CellRange{});
    } else {
      loose_movers_.push_back(static_cast<uint32_t>(i));
      is_loose_[i] = true;
    }
  }

  step_pairs_.clear();
  // The movers among themselves: a sweep along x. Each mover's reach on x is the grid's (wider
  // than the cheap test's), so two movers whose reaches do not overlap are clearly apart.
  sweep_.clear();
  for (uint32_t i : gridded_movers_) {
    const Body& b = movers[i];
    const double reach = grid_reach(b.half_size.x, b.position.x);
    sweep_.push_back({static_cast<double>(b.position.x) - reach, static_cast<double>(b.position.x) + reach, i});
  }
  std::sort(sweep_.begin(), sweep_.end(), [](const Reach& a, const Reach& b) { return a.low < b.low || (a.low == b.low && a.index < b.index); });
  for (std::size_t p = 0; p < sweep_.size(); ++p) {
    const Body& a = movers[sweep_[p].index];
    // The sweep is sorted by low, so the first mover that begins beyond this one's high ends the
    // search: no later one begins earlier.
    for (std::size_t q = p + 1; q < sweep_.size() && sweep_[q].low <= sweep_[p].high; ++q) {
      add_if_near(step_pairs_, a, movers[sweep_[q].index]);
    }
  }
  for (std::size_t n = 0; n < gridded_movers_.size(); ++n) {
    const Body& a = movers[gridded_movers_[n]];
    visit_statics(mover_cells_[n], [&](uint32_t k) { add_if_near(step_pairs_, a, statics_[k]); });
  }
  for (uint32_t k : loose_statics_) {
    for (const Body& b : movers) add_if_near(step_pairs_, statics_[k], b);
  }
  for (uint32_t i : loose_movers_) {
    const Body& a = movers[i];
    for (std::size_t k = 0; k < statics_.size(); ++k) {
      // Loose statics have been tested against every mover above, so only the gridded ones are
      // left.
      if (static_gridded_[k]) add_if_near(step_pairs_, a, statics_[k]);
    }
    for (uint32_t j = 0; j < movers.size(); ++j) {
      // Two loose movers are tested once, from the lower index. Gridded movers met only each other
      // in the sweep, so each is tested here.
      if (j == i || (is_loose_[j] && j < i)) continue;
      add_if_near(step_pairs_, a, movers[j]);
    }
  }
  std::sort(step_pairs_.begin(), step_pairs_.end());

  // The static pairs are in order already: the two lists are merged.
  pairs_.clear();
  // The lists share no pair, since each step pair has at least one mover in it.
  auto s = static_pairs_.begin();
  for (const Ordered& p : step_pairs_) {
    for (; s != static_pairs_.end() && *s < p; ++s) pairs_.push_back(s->pair);
    pairs_.push_back(p.pair);
  }
  for (; s != static_pairs_.end(); ++s) pairs_.push_back(s->pair);
  return pairs_;
}

}  // namespace mechanics_core::collisions
