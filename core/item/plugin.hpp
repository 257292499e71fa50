#pragma once
// The item plugin: the item definitions' loading, the replication of ground items and the item
// events.
//
//   app.add_plugins(mechanics_core::item::plugin::Plugin{});   // GamePlugin adds it fourth
//
// The ground-item systems (spawning, pickup, drops on death, item use) are not part of it yet.

#include <algorithm>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/entity.hpp"

namespace mechanics_core::item::plugin {

// Resource: the ground items taken by the current run of the pickup, so that none is taken twice
// while its despawn is pending. Emptied after every run.
struct ProcessedPickups {
  std::vector<engine::Entity> items;

  bool contains(engine::Entity item) const { return std::find(items.begin(), items.end(), item) != items.end(); }
  // False when the item was already taken.
  bool insert(engine::Entity item) {
    if (contains(item)) return false;
    items.push_back(item);
    return true;
  }
  void clear() { items.clear(); }
};

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::item::plugin
