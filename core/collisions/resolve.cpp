/*
 * Computes how overlapping colliders part and where a collider may stand in its map. separate
 * turns the normal and depth of a pair into one move per side, and clamp_into_map uses half_size
 * to keep the whole box inside. Nothing here touches a transform; callers apply the returned
 * values.
 */
#include "core/collisions/resolve.hpp"

#include "core/collisions/detect.hpp"

#include <algorithm>

namespace mechanics_core::collisions {

using engine::Vec2;

std::optional<Separation> separate(const Collider& a, bool a_static, const Collider& b, bool b_static, Vec2 normal,
                                   float penetration) {
  if (a.sensor || b.sensor || (a_static && b_static)) return std::nullopt;
  // The direction from B towards A: the pair test's normal, except for a rectangle with a capsule,
  // whose normal points from A towards B.
  const Vec2 towards_a = normal_points_from_a_to_b(a.shape, b.shape) ? -normal : normal;
  const Vec2 full = towards_a * penetration;
  Separation moves{Vec2::zero(), Vec2::zero()};
  if (a.layer == layers::kWall || b.layer == layers::kWall) {
    if (!a_static) moves.a = full;
    if (!b_static) moves.b = -full;
  } else {
    // At depth 4 two movers shift by 2 each in opposite directions, while a mover against a static
    // body takes all 4.
    if (!a_static) moves.a = full * (b_static ? 1.0f : 0.5f);
    if (!b_static) moves.b = -full * (a_static ? 1.0f : 0.5f);
  }
  return moves;
}

Vec2 half_size(const ColliderShape& shape) {
  if (const auto* c = shape.get_if<shape::Capsule>()) return {c->radius, c->half_length + c->radius};
  if (const auto* r = shape.get_if<shape::Rectangle>()) return r->value;
  // Circle is the one kind left here, so the pointer is used unchecked; a further shape kind would
  // need its own branch above.
  const float radius = shape.get_if<shape::Circle>()->value;
  return {radius, radius};
}

Vec2 clamp_into_map(const map::Map& map, const ColliderShape& shape, Vec2 position) {
  const Vec2 half = half_size(shape);
  auto clamp_axis = [](float min, float extent, float half, float value) {
    float lower = min + half;
    float upper = (min + extent) - half;
    // On a map axis from 0 to 100, half size 10 allows 10 to 90, so 95 becomes 90. Half size 60
    // gives 60 and 40, which cross, and the result is the centre, 50.
    if (lower > upper) return min + extent * 0.5f;
    return std::max(lower, std::min(upper, value));
  };
  return {clamp_axis(map.min_x, map.width, half.x, position.x), clamp_axis(map.min_y, map.height, half.y, position.y)};
}

}  // namespace mechanics_core::collisions
