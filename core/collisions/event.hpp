#pragma once
// What the collision stage tells the rest of the simulation: one CollisionEvent per overlapping
// pair each fixed step. Static marks colliders that resolution never moves (the walls).

#include "engine/ecs/entity.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

#include <string_view>
#include <tuple>

namespace mechanics_core::collisions {

// Local event, never sent to clients. A and B are in the order the pair test took them, and the
// normal follows its conventions (see detect.hpp).
struct CollisionEvent {
  engine::Entity entity_a;
  engine::Entity entity_b;
  engine::Vec2 contact_point;
  engine::Vec2 normal;
  float penetration = 0.0f;

  static constexpr std::string_view type_name = "CollisionEvent";
  static constexpr auto fields() {
    using engine::reflect::field;
    return std::tuple{field("entity_a", &CollisionEvent::entity_a), field("entity_b", &CollisionEvent::entity_b),
                      field("contact_point", &CollisionEvent::contact_point), field("normal", &CollisionEvent::normal),
                      field("penetration", &CollisionEvent::penetration)};
  }
  bool operator==(const CollisionEvent&) const = default;
};

// Marker: the collider never moves during resolution.
using Static = engine::reflect::Unit<"Static">;

}  // namespace mechanics_core::collisions
