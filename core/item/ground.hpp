#pragma once
// Ground items: spawned from the maps' item points and from drops (both through SpawnItemEvent),
// taken by the living players who touch them. The coin (id 0) goes to the balance, 10 a piece;
// every other item goes into the slots (at most 8), stacking where its definition allows. An item
// for which the inventory has no room stays on the ground.
//
// The item plugin runs these systems where the simulation runs (a server, or single-player):
// spawn_initial_items on entering ServerState Connected, the others every fixed step, with
// clear_processed_pickups after handle_item_pickup.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/collisions/event.hpp"
#include "core/common/inventory.hpp"
#include "core/item/components.hpp"
#include "core/item/definition.hpp"
#include "core/item/events.hpp"
#include "core/map/map.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::item {

// Where one piece picked up into an inventory goes.
enum class Room : uint8_t {
  Coin,       // the balance
  Stack,      // one more in the stack at `slot`
  EmptySlot,  // the first used-up slot, `slot`, whatever item it named
  NewSlot,    // a slot appended to the list
  Full,       // nowhere: the piece stays on the ground
};

struct Placement {
  Room room = Room::Full;
  std::size_t slot = 0;
  bool operator==(const Placement&) const = default;
};

// The rules of a pickup: coins to the balance; a stackable item onto the first stack of it that
// is below max_stack; otherwise the first empty slot; otherwise a new slot while there are fewer
// than 8. An item without a definition (`definition` null) is one non-stackable piece.
Placement find_room(uint32_t item_id, const ItemDefinition* definition, const common::Inventory& inventory);

}  // namespace mechanics_core::item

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

// The pickup's memory of the (taker, item) touches it refused for want of room, so that a player
// standing on an item with a full inventory hears of it once, not every step.
struct RefusedPickups {
  std::vector<std::pair<engine::Entity, engine::Entity>> last_run;
  std::vector<std::pair<engine::Entity, engine::Entity>> this_run;
};

// On entering ServerState Connected: one SpawnItemEvent per item point of every map (unchecked).
void spawn_initial_items(engine::Query<const map::Map&> maps, engine::EventWriter<SpawnItemEvent> spawns);

// Every fixed step: one ground item per request whose id has a definition; the others are dropped.
void handle_item_spawns(engine::Commands commands, engine::Res<ItemDefinitions> definitions,
                        engine::EventReader<SpawnItemEvent> spawns);

// Every fixed step: each collision between a ground item and a living entity with an inventory
// gives the item to that entity when it has room for it (first collision first).
void handle_item_pickup(engine::Commands commands, engine::Query<engine::Entity, const Item&> items,
                        engine::Query<common::Inventory&, engine::Without<player::Dead>> takers,
                        engine::EventReader<collisions::CollisionEvent> collisions,
                        engine::Res<ItemDefinitions> definitions, engine::ResMut<ProcessedPickups> processed,
                        engine::Local<RefusedPickups> refused);

void clear_processed_pickups(engine::ResMut<ProcessedPickups> processed);

}  // namespace mechanics_core::item::plugin
