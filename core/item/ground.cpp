/*
 * Puts items on the ground and moves them into inventories. Map spawn points and other senders of
 * SpawnItemEvent share one path, in which handle_item_spawns creates the entity with its drop
 * markers and collider. A collision then leads to handle_item_pickup, which asks find_room where
 * the item goes and either stores it and despawns the entity, or leaves it lying. ProcessedPickups
 * keeps an item from being taken twice until clear_processed_pickups empties it.
 */
#include "core/item/ground.hpp"

#include <algorithm>

#include "core/map/membership.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::item {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::item::plugin"};

// What a coin item adds to the balance.
inline constexpr uint32_t kCoinValue = 10;

}  // namespace

// Tries the choices in a fixed order: coin, started stack, used-up slot, new slot. Coins come
// first because they need no slot, so a full inventory still takes them. A null definition is
// treated as not stackable.
Placement find_room(uint32_t item_id, const ItemDefinition* definition, const common::Inventory& inventory) {
  if (item_id == 0) return {Room::Coin, 0};
  const auto& slots = inventory.items;
  if (definition != nullptr && definition->stackable) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // With a max_stack of 5, a slot holding 4 takes one more and a slot holding 5 is passed
      // over. Quantity 0 is left to the next loop, which reuses the slot whatever item it held.
      if (slots[i].item_id == item_id && slots[i].quantity > 0 && slots[i].quantity < definition->max_stack) {
        return {Room::Stack, i};
      }
    }
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].quantity == 0) return {Room::EmptySlot, i};
  }
  // Checked after the search for used-up slots, so a list at its maximum length still has room if
  // one of them is empty.
  if (slots.size() >= common::Inventory::kMaxSlots) return {Room::Full, 0};
  return {Room::NewSlot, slots.size()};
}

}  // namespace mechanics_core::item

namespace mechanics_core::item::plugin {

// Sends one event per item point of each map, with the fall starting at the point itself and no
// animation.
void spawn_initial_items(engine::Query<const map::Map&> maps, engine::EventWriter<SpawnItemEvent> spawns) {
  for (const map::Map& map : maps) {
    logger.info("Spawning {} items from map '{}'", map.items.size(), map.name);
    for (const map::SpawnPoint& point : map.items) {
      spawns.send(SpawnItemEvent{point.id, point.position, map.name, point.position, false});
    }
  }
}

void handle_item_spawns(engine::Commands commands, engine::Res<ItemDefinitions> definitions,
                        engine::EventReader<SpawnItemEvent> spawns) {
  for (const SpawnItemEvent& spawn : spawns.read()) {
    const ItemDefinition* definition = definitions->at(spawn.item_id);
    // An id without a definition spawns nothing, and this includes coins, whose definition
    // supplies the kind and the radius.
    if (definition == nullptr) continue;
    const engine::Entity item = commands.spawn(ItemBundle::create(*definition, spawn.position), map::MapMarker{spawn.map_name}).id();
    // A map's own item "falls" where it lies: the clients get every ground item whole.
    const engine::Vec2 from = spawn.animate ? spawn.drop_from : spawn.position;
    commands.entity(item).insert(ItemDropStart{from}, ItemDropEnd{spawn.position}, ground_item_collider(*definition));
  }
}

// Handles collisions in event order, so the first taker with room gets an item that several touch.
// Inventory changes are made at once and are seen by later collisions in the same run.
void handle_item_pickup(engine::Commands commands, engine::Query<engine::Entity, const Item&> items,
                        engine::Query<common::Inventory&, engine::Without<player::Dead>> takers,
                        engine::EventReader<collisions::CollisionEvent> collisions,
                        engine::Res<ItemDefinitions> definitions, engine::ResMut<ProcessedPickups> processed,
                        engine::Local<RefusedPickups> refused) {
  for (const collisions::CollisionEvent& collision : collisions.read()) {
    engine::Entity item_entity = collision.entity_a;
    engine::Entity candidate = collision.entity_b;
    // A collision may name the item on either side, so the pair is swapped once before it is
    // dismissed.
    if (!items.contains(item_entity)) {
      std::swap(item_entity, candidate);
      if (!items.contains(item_entity)) continue;
    }
    if (processed->contains(item_entity)) continue;
    auto taker = takers.get(candidate);
    if (!taker) continue;
    const auto item = items.get(item_entity);
    if (!item) continue;
    const uint32_t item_id = std::get<1>(*item).value;
    engine::Mut<common::Inventory>& inventory = *taker;

    // A coin is stored without its definition; leaving it null here is expected and is kept out of
    // the warning below.
    const ItemDefinition* definition = item_id == 0 ? nullptr : definitions->find(item_id);
    const Placement placement = find_room(item_id, definition, inventory.get());
    if (placement.room == Room::Full) {
      const std::pair touch{candidate, item_entity};
      // Recorded before the check for repeats, so a touch that goes on stays known. If it is
      // refused in runs 1, 2 and 3, only run 1 logs it; after a run without the touch it is logged
      // again.
      refused->this_run.push_back(touch);
      const auto& before = refused->last_run;
      if (std::find(before.begin(), before.end(), touch) != before.end()) continue;  // told already
    }
    if (item_id != 0 && definition == nullptr) logger.warn("Could not find item definition for item ID {}", item_id);
    if (placement.room == Room::Full) {
      if (definition != nullptr) logger.info("Cannot pickup {}: inventory full", definition->name);
      continue;  // it stays where it lies
    }

    // Reached only when the item is really taken. A refused item is not marked, so another player
    // can still pick it up in the same run.
    processed->insert(item_entity);
    commands.entity(item_entity).despawn();

    auto& slots = inventory->items;
    const bool stackable = definition != nullptr && definition->stackable;
    switch (placement.room) {
      case Room::Coin:
        // Saturating, so a balance near the maximum stops there instead of wrapping round to a
        // small number.
        inventory->balance = engine::saturating_add(inventory.get().balance, kCoinValue);
        logger.info("Player picked up coin, balance now: {}", inventory.get().balance);
        break;
      case Room::Stack:
        // find_room returns Stack only with a definition and a quantity below max_stack, so the
        // limit holds and the name below can be read.
        slots[placement.slot].quantity += 1;
        logger.info("Added {} to existing stack (now {})", definition->name, slots[placement.slot].quantity);
        break;
      case Room::EmptySlot:
        // Overwrites the old item id as well. An item without a definition is stored too; only its
        // log line is skipped.
        slots[placement.slot] = {item_id, 1};
        if (definition == nullptr) break;
        if (stackable) {
          logger.info("Reused empty slot for {}", definition->name);
        } else {
          logger.info("Reused empty slot for non-stackable {}", definition->name);
        }
        break;
      case Room::NewSlot:
        slots.push_back({item_id, 1});
        if (definition == nullptr) break;
        if (stackable) {
          logger.info("Created new stack for {}", definition->name);
        } else {
          logger.info("Added non-stackable item: {}", definition->name);
        }
        break;
      case Room::Full: break;
    }
  }
  // Runs even when there were no collisions, which empties last_run and so forgets touches that
  // have ended.
  refused->last_run = std::move(refused->this_run);
  refused->this_run.clear();
}

// Until this runs, a taken entity stays in the set and further collisions with it are ignored.
void clear_processed_pickups(engine::ResMut<ProcessedPickups> processed) { processed->clear(); }

}  // namespace mechanics_core::item::plugin
