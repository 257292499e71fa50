#pragma once
// The inventory plugin: the use of inventory items, while the server serves. It registers nothing
// of the protocol (the item-use request belongs to the player plugin).
//
//   app.add_plugins(mechanics_core::inventory::InventoryPlugin{});   // GamePlugin adds it sixth

#include "engine/app/app.hpp"

namespace mechanics_core::inventory {

struct InventoryPlugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::inventory
