#pragma once
// How an overlapping pair is pushed apart, and how a collider is kept inside its map. Pure
// functions; the collision systems apply their results to the transforms.

#include "core/collisions/collider.hpp"
#include "core/map/map.hpp"
#include "engine/math/vec.hpp"

#include <optional>

namespace mechanics_core::collisions {

// How far each of the two colliders of a pair moves.
struct Separation {
  engine::Vec2 a;
  engine::Vec2 b;
  bool operator==(const Separation&) const = default;
};

// The moves that separate A and B, given the pair test's normal and depth; nothing when the pair
// is left alone (a sensor among them, or both static).
//
// Against a wall (layer 16) every mover takes the full depth and is pushed out of the wall,
// whatever the wall's shape; two movers share the depth half and half; a static collider never
// moves. The push follows the pair test's own normal convention (see detect.hpp), so a
// circle or capsule wall pushes a mover out, never further in.
std::optional<Separation> separate(const Collider& a, bool a_static, const Collider& b, bool b_static,
                                   engine::Vec2 normal, float penetration);

// Half the width and height of a shape's bounding box.
engine::Vec2 half_size(const ColliderShape& shape);

// The position clamped so that the shape's box stays inside the map. On an axis where the shape is
// larger than the map it is centred on the map instead.
engine::Vec2 clamp_into_map(const map::Map& map, const ColliderShape& shape, engine::Vec2 position);

}  // namespace mechanics_core::collisions
