/*
 * Turns the item keys that clients press into item uses. For each request the handler looks for
 * the sender's living player, asks usable_slot for the position behind the key, sends an
 * ItemUseEvent and takes a unit if the item is a consumable. usable_slot relies on item_keys,
 * which derives the numbering from the current slots, so each request sees what the one before it
 * left.
 */
#include "core/inventory/use.hpp"

#include "engine/log/log.hpp"

namespace mechanics_core::inventory {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::inventory"};

}  // namespace

// Walks the list once and gives the next free key to each slot that qualifies. With a potion, a
// treasure and a potion, next goes to 2 and the result is positions 0 and 2, then two empty
// entries.
std::array<std::optional<std::size_t>, kItemKeys> item_keys(const common::Inventory& inventory,
                                                            const item::ItemDefinitions& definitions) {
  std::array<std::optional<std::size_t>, kItemKeys> keys{};
  std::size_t next = 0;
  for (std::size_t position = 0; position < inventory.items.size() && next < kItemKeys; ++position) {
    const item::ItemDefinition* definition = definitions.find(inventory.items[position].item_id);
    if (definition == nullptr || definition->kind == item::ItemKind::Treasure) continue;
    keys[next++] = position;
  }
  return keys;
}

std::optional<std::size_t> usable_slot(const common::Inventory& inventory, const item::ItemDefinitions& definitions,
                                       uint8_t key) {
  // Must come before the lookup: key 0 would index before the array and key 5 past its end.
  if (key < 1 || key > kItemKeys) return std::nullopt;
  const std::optional<std::size_t> position = item_keys(inventory, definitions)[key - 1];
  if (!position || inventory.items[*position].quantity == 0) return std::nullopt;
  return position;
}

void process_inventory_events(
    engine::EventReader<network::FromClient<player::InventoryUse>> uses,
    engine::Query<engine::Entity, const player::Player&, common::Inventory&, engine::Without<player::Dead>> players,
    engine::Res<item::ItemDefinitions> definitions, engine::EventWriter<item::ItemUseEvent> item_uses) {
  for (const auto& [sender, use] : uses.read()) {
    const uint8_t key = use.value;
    // Stays false for a dead sender too, since the query leaves dead players out.
    bool found = false;
    for (auto [entity, player, inventory] : players) {
      if (player.value != sender) continue;
      found = true;
      const std::optional<std::size_t> position = usable_slot(inventory.get(), *definitions, key);
      if (!position) {
        logger.info("No usable item in UI slot {} for player {}", key, player.value);
        break;
      }
      const uint32_t item_id = inventory.get().items[*position].item_id;
      logger.info("Player {} using item {} from UI slot {} (actual inventory slot {})", sender, item_id, key, *position);
      const item::ItemDefinition* definition = definitions->find(item_id);  // numbered slots have one
      item_uses.send(item::ItemUseEvent{entity, item_id, player.value});
      if (definition->kind == item::ItemKind::Consumable) {
        common::InventorySlot& slot = inventory->items[*position];
        // Cannot wrap below zero, because usable_slot has already refused a slot with quantity 0.
        slot.quantity -= 1;
        logger.info("Consumed 1x item {} (remaining: {})", item_id, slot.quantity);
      } else {
        logger.info("Item {} is not consumable, keeping in inventory", item_id);
      }
      break;
    }
    if (!found) logger.warn("Player with client_id {} not found", sender);
  }
}

}  // namespace mechanics_core::inventory
