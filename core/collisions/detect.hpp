#pragma once
// Pair tests: whether two shapes at two positions overlap, how deep and in which direction.
// Pure functions on small values; nothing is allocated.
//
// Normal direction: for every pair except rectangle-with-capsule the normal points from B towards
// A (moving A along +normal separates them); for the two rectangle-with-capsule pairs it points
// from A towards B. Overlap is strict: shapes that merely touch do not collide.

#include "core/collisions/collider.hpp"
#include "engine/math/vec.hpp"

#include <optional>

namespace mechanics_core::collisions {

struct CollisionInfo {
  bool colliding = false;
  std::optional<engine::Vec2> contact_point;  // present exactly when colliding
  std::optional<engine::Vec2> normal;         // unit length; present exactly when colliding
  float penetration = 0.0f;                   // 0 when not colliding

  bool operator==(const CollisionInfo&) const = default;
};

CollisionInfo detect_collision(const ColliderShape& a, const ColliderShape& b, engine::Vec2 position_a,
                               engine::Vec2 position_b);

// The rectangle-against-capsule test of both orders of that pair; the normal points from the
// rectangle towards the capsule.
CollisionInfo detect_rectangle_capsule(engine::Vec2 rect_centre, engine::Vec2 half_extents, engine::Vec2 capsule_centre,
                                       float radius, float half_length);

// True when the pair's normal points from A towards B (a rectangle with a capsule, either order).
bool normal_points_from_a_to_b(const ColliderShape& a, const ColliderShape& b);

}  // namespace mechanics_core::collisions
