#pragma once
// The item plugin: the item definitions' loading, the replication of ground items, the item events
// and the systems of ground items (spawn, pickup), drops on death and item effects.
//
//   app.add_plugins(mechanics_core::item::plugin::Plugin{});   // GamePlugin adds it fourth
//
// Where the simulation runs (a server, or single-player): the map items are laid out on entering
// ServerState Connected, and every fixed step spawns requested items, hands touched items to the
// living players, drops what the dead carried and applies the effects of used items.

#include "core/item/drops.hpp"
#include "core/item/ground.hpp"
#include "core/item/use.hpp"
#include "engine/app/app.hpp"

namespace mechanics_core::item::plugin {

struct Plugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::item::plugin
