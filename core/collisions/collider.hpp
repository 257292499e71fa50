#pragma once
// Collision shapes and the layers they live on. Every collider is one shape centred on its entity's
// translation (x and y only), never rotated: capsules always stand upright.

#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace mechanics_core::collisions {

namespace shape {

// A vertical segment from centre − (0, half_length) to centre + (0, half_length), thickened by
// radius. The end at + half_length is the top end. A capsule with half_length 0 is a circle.
struct Capsule {
  float radius = 0.0f;
  float half_length = 0.0f;

  static constexpr std::string_view type_name = "Capsule";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("radius", &Capsule::radius),
                      engine::reflect::field("half_length", &Capsule::half_length)};
  }
  bool operator==(const Capsule&) const = default;
};

// An axis-aligned box; holds half the width and half the height.
using Rectangle = engine::reflect::Newtype<"Rectangle", engine::Vec2>;

using Circle = engine::reflect::Newtype<"Circle", float>;

}  // namespace shape

// Variant order is the wire index: Capsule 0, Rectangle 1, Circle 2.
struct ColliderShape : engine::reflect::Enum<shape::Capsule, shape::Rectangle, shape::Circle> {
  using Enum::Enum;
  using Capsule = shape::Capsule;
  using Rectangle = shape::Rectangle;
  using Circle = shape::Circle;
  static constexpr std::string_view type_name = "ColliderShape";
};

// Component: one shape plus the layers it belongs to and the layers it reacts to. A sensor is
// reported like any collider but never pushed apart.
struct Collider {
  ColliderShape shape;
  uint32_t layer = 0;
  uint32_t mask = 0;
  bool sensor = false;

  static constexpr std::string_view type_name = "Collider";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("shape", &Collider::shape), engine::reflect::field("layer", &Collider::layer),
                      engine::reflect::field("mask", &Collider::mask), engine::reflect::field("sensor", &Collider::sensor)};
  }
  bool operator==(const Collider&) const = default;
};

// A pair is tested when either collider's mask shares a bit with the other's layer.
constexpr bool layers_meet(const Collider& a, const Collider& b) {
  return (b.mask & a.layer) != 0 || (a.mask & b.layer) != 0;
}

// The collision layers of the game, one bit each.
namespace layers {
inline constexpr uint32_t kPlayer = 0x01;
inline constexpr uint32_t kMonster = 0x02;
inline constexpr uint32_t kAttack = 0x04;  // melee hits and released spells
inline constexpr uint32_t kBoundary = 0x08;  // never a layer: a mask with this bit stays inside the map
inline constexpr uint32_t kWall = 0x10;
inline constexpr uint32_t kArea = 0x20;  // portals and revive areas
inline constexpr uint32_t kNpc = 0x40;
inline constexpr uint32_t kDeadPlayer = 0x80;
inline constexpr uint32_t kPickup = 0x100;  // ground items and ground buffs
}  // namespace layers

}  // namespace mechanics_core::collisions
