#pragma once
// Items lying on the ground.

#include <cstdint>

#include "core/collisions/collider.hpp"
#include "core/item/definition.hpp"
#include "core/network/replication.hpp"
#include "engine/ecs/bundle.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::item {

// Marks a ground item and holds its definition id. A ground item also carries its ItemKind.
using Item = engine::reflect::Newtype<"Item", uint32_t>;

// Where an item's fall starts and ends; the client animates it. Every ground item carries both, so
// that the clients receive it whole: an item laid out by its map starts and ends where it lies.
using ItemDropStart = engine::reflect::Newtype<"ItemDropStart", engine::Vec2>;
using ItemDropEnd = engine::reflect::Newtype<"ItemDropEnd", engine::Vec2>;

// A ground item, in this order. It is spawned together with a `MapMarker`; its drop markers and its
// collider (see `ground_item_collider`) are inserted right after.
struct ItemBundle : engine::Bundle<Item, ItemKind, engine::Transform, network::Replicated> {
  // An item of the definition lying at (position.x, position.y, 0).
  static ItemBundle create(const ItemDefinition& definition, engine::Vec2 position) {
    return {{{Item{definition.id}, definition.kind, engine::Transform::from_xyz(position.x, position.y, 0.0f),
              network::Replicated{}}}};
  }
};

// The pickup sensor: a circle of the definition's radius that only living players (and walls and
// other pickups, which nothing comes of) touch.
inline collisions::Collider ground_item_collider(const ItemDefinition& definition) {
  return {collisions::ColliderShape::Circle{definition.radius}, collisions::layers::kPickup, 0x119, true};
}

}  // namespace mechanics_core::item
