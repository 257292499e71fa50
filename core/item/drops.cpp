/*
 * Turns deaths into ground items. For each death it first settles the map, then collects the slots
 * that fall, and last sends one SpawnItemEvent for each unit in them. A player's slots come from
 * its live Inventory, while those of another carrier come from the event and must pass a random
 * roll.
 */
#include "core/item/drops.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::item::plugin {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::item::plugin"};

// How far a dropped piece lands from the death point, in each of x and y: [0, 50).
inline constexpr float kScatter = 50.0f;

}  // namespace

void handle_death(engine::EventReader<DropItemsEvent> drops, engine::Query<const map::Map&> maps,
                  engine::EventWriter<SpawnItemEvent> spawns, engine::Res<ItemDefinitions> definitions,
                  engine::Query<common::Inventory&, const map::MapMarker*, engine::With<player::Player>> players) {
  for (const DropItemsEvent& drop : drops.read()) {
    const engine::Vec2 at{drop.position.x, drop.position.y};
    auto player = players.get(drop.entity);

    std::optional<std::string> map_name = map::get_map_name_at_position(at, maps);
    // Only a player with a MapMarker gets this fallback; a monster that died outside every map
    // drops nothing.
    if (!map_name && player && std::get<1>(*player) != nullptr) {
      map_name = std::get<1>(*player)->value;
      logger.warn("Player died outside every map at {}: dropping items on map '{}'", engine::debug_string(at),
                  *map_name);
    }
    if (!map_name) {
      logger.error("Can't find map to drop items");
      // Leaves before the inventory is touched, so a player whose map cannot be found keeps its
      // slots.
      continue;
    }

    std::vector<common::InventorySlot> dropped;
    if (player) {
      engine::Mut<common::Inventory>& inventory = std::get<0>(*player);
      logger.info("Player death - dropping all {} items", inventory.get().items.size());
      dropped = std::move(inventory->items);
      // A moved-from vector has no guaranteed content, so it is emptied explicitly. A second death
      // event for the same player would then find nothing to drop.
      inventory->items.clear();
    } else {
      logger.info("Items before drop: {}", engine::debug_string(drop.items));
      for (const common::InventorySlot& slot : drop.items) {
        const ItemDefinition* definition = definitions->at(slot.item_id);
        if (definition == nullptr) {
          logger.warn("Could not find item definition for item ID {}, not dropping it", slot.item_id);
          continue;
        }
        // One roll decides the whole slot: a stack of 3 falls as three pieces or not at all.
        if (engine::random::range(0.0f, 100.0f) <= definition->drop_chance) dropped.push_back(slot);
      }
    }

    for (const common::InventorySlot& slot : dropped) {
      logger.info("Dropping items: {}", engine::debug_string(slot));
      // A used-up slot has quantity 0 and so sends nothing. For a death at (100, 200), a piece
      // lands with x from 100 to 150 and y from 200 to 250.
      for (uint32_t piece = 0; piece < slot.quantity; ++piece) {
        const float dx = engine::random::range(0.0f, kScatter);
        const float dy = engine::random::range(0.0f, kScatter);
        spawns.send(SpawnItemEvent{slot.item_id, {at.x + dx, at.y + dy}, *map_name, at, true});
      }
    }
  }
}

}  // namespace mechanics_core::item::plugin
