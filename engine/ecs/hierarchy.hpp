#pragma once
// Parent/child links. The world keeps both sides in step: set them through World::add_child /
// remove_parent or the matching entity commands, never by writing these components directly.
// A recursive despawn removes an entity with all its descendants; a plain despawn leaves its
// children behind as roots.

#include <algorithm>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine {

struct Parent {
  Entity entity;
  bool operator==(const Parent&) const = default;
};

// Children in the order they were added.
struct Children {
  std::vector<Entity> entities;

  bool contains(Entity e) const { return std::find(entities.begin(), entities.end(), e) != entities.end(); }
  Entity first() const { return entities.empty() ? Entity::null() : entities.front(); }
  std::size_t size() const { return entities.size(); }
  auto begin() const { return entities.begin(); }
  auto end() const { return entities.end(); }
  bool operator==(const Children&) const = default;
};

}  // namespace engine
