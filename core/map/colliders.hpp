#pragma once
// The colliders of a map's furniture: walls are solid and static, portals and revive areas are
// sensors that players (alive or dead) touch.

#include "core/collisions/collider.hpp"
#include "core/map/map.hpp"
#include "engine/math/vec.hpp"

namespace mechanics_core::map {

inline constexpr uint32_t kWallMask = collisions::layers::kPlayer | collisions::layers::kMonster | collisions::layers::kAttack;
inline constexpr uint32_t kAreaMask = collisions::layers::kPlayer | collisions::layers::kDeadPlayer;

// A wall's collider: its rectangle, or its capsule (a circle when the segment is shorter than 0.01).
inline collisions::Collider wall_collider(const Obstacle& obstacle) {
  using collisions::ColliderShape;
  ColliderShape shape;
  if (const auto* rect = obstacle.shape.get_if<ObstacleShape::Rectangle>()) {
    shape = ColliderShape::Rectangle{rect->value};
  } else {
    const Capsule2d& c = obstacle.shape.get_if<ObstacleShape::Capsule2d>()->value;
    shape = c.half_length < 0.01f ? ColliderShape{ColliderShape::Circle{c.radius}}
                                  : ColliderShape{ColliderShape::Capsule{c.radius, c.half_length}};
  }
  return {shape, collisions::layers::kWall, kWallMask, false};
}

// The sensor of a portal or revive area of the given full size.
inline collisions::Collider area_collider(engine::Vec2 size) {
  return {collisions::ColliderShape::Rectangle{size * 0.5f}, collisions::layers::kArea, kAreaMask, true};
}

}  // namespace mechanics_core::map
