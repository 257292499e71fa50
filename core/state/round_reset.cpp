/*
 * Clears what the last round left and restores the players for the next one. Items, monsters and
 * ground buffs are despawned through Commands, whereas active buffs and spell effects are ended by
 * sending events, and new map buffs are requested the same way. Dead players are covered only in
 * part: reset_players refills their pools, but remove_treasure_from_inventories skips them.
 */
#include "core/state/round_reset.hpp"

#include <cstddef>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::state {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::state::round_reset"};

// Despawns every entity of the query together with its descendants.
template <class Marked>
void despawn_each(engine::Commands& commands, const Marked& marked) {
  for (engine::Entity entity : marked) commands.entity(entity).despawn_recursive();
}

}  // namespace

void increment_round_counter(engine::ResMut<RoundCounter> counter) {
  // Stops at 4,294,967,295 instead of wrapping to 0, which monster_scaling_factor would read as
  // the first round again.
  counter->value = engine::saturating_add(counter.get().value, 1u);
}

void cleanup_ground_items(engine::Commands commands, engine::Query<engine::Entity, engine::With<item::Item>> items) {
  const std::size_t count = items.count();
  if (count == 0) return;
  logger.info("🧹 Cleaning up {} items from the ground for new round", count);
  despawn_each(commands, items);
  logger.info("✅ All ground items cleaned up");
}

void cleanup_monsters(engine::Commands commands, engine::Query<engine::Entity, engine::With<monster::Monster>> monsters) {
  const std::size_t count = monsters.count();
  if (count == 0) return;
  logger.info("🧹 Cleaning up {} monsters for new round", count);
  despawn_each(commands, monsters);
  logger.info("✅ All monsters cleaned up");
}

void cleanup_ground_buffs(engine::Commands commands, engine::Query<engine::Entity, engine::With<buff::Buff>> buffs,
                          engine::Query<engine::Entity, const player::Player&, engine::With<buff::ActiveBuffs>> buffed,
                          engine::EventWriter<buff::CleanupBuffsEvent> cleanups) {
  // There is no early return on a zero count, unlike in the two functions above: the active buffs
  // below must be ended even when none lie on the ground.
  if (const std::size_t count = buffs.count(); count != 0) {
    logger.info("🧹 Cleaning up {} buffs from the ground for new round", count);
    despawn_each(commands, buffs);
    logger.info("✅ All ground buffs cleaned up");
  }
  // The buffs in effect vanish rather than drop: this is the one request each player gets.
  for (auto [entity, player] : buffed) {
    logger.info("🧹 Removing active buffs from player {}", player.value);
    cleanups.send({entity, false});
  }
}

void spawn_map_buffs(engine::Query<const map::Map&> maps, engine::EventWriter<buff::SpawnBuffEvent> spawns) {
  for (const map::Map& map : maps) {
    for (const map::SpawnPoint& point : map.buffs) spawns.send({map.name, point.position, point.id});
  }
}

void reset_players(engine::Commands commands,
                   engine::Query<engine::Entity, const player::Player&, player::PlayerState&, common::Health&,
                                 common::Mana&, common::Stamina&>
                       players,
                   engine::EventWriter<spell::CleanupPlayerEffectsEvent> cleanups) {
  for (auto [entity, player, state, health, mana, stamina] : players) {
    // Logged before the write, since the message names the state being left.
    logger.info("🔄 Resetting player {} state from {} to Idle", player.value, engine::debug_string(state.get()));
    *state = player::PlayerState::Idle;
    health->refill();
    mana->refill();
    stamina->refill();
    cleanups.send({entity, spell::CleanupReason::RoundReset});
    commands.entity(entity).insert(living_player_collider());
  }
}

// The filter leaves out dead players; handle_respawn_timers empties their inventories, treasure
// included, when they come back.
void remove_treasure_from_inventories(
    engine::Query<const player::Player&, common::Inventory&, engine::Without<player::Dead>> players,
    engine::Res<item::ItemDefinitions> definitions) {
  uint32_t total = 0;
  for (auto [player, inventory] : players) {
    uint32_t removed = 0;
    // Edited behind change detection, so that merely looking through an inventory does not flag
    // it; set_changed below flags just those that lost a slot.
    auto& slots = inventory.bypass_change_detection().items;
    // Two counts are kept: erase_if returns the slots erased, while removed sums their quantities.
    // Treasure slots of 2 and 0 give slots_taken 2 and removed 2; a lone slot of 0 gives 1 and 0,
    // so the inventory is flagged as changed but adds nothing to the totals.
    const std::size_t slots_taken = std::erase_if(slots, [&](const common::InventorySlot& slot) {
      const item::ItemDefinition* definition = definitions->find(slot.item_id);
      if (definition == nullptr) {
        logger.warn("Could not find item definition for item ID {}", slot.item_id);
        return false;
      }
      if (definition->kind != item::ItemKind::Treasure) return false;
      logger.info("💎 Removing {} x{} from player {}", definition->name, slot.quantity, player.value);
      removed = engine::saturating_add(removed, slot.quantity);
      return true;
    });
    if (slots_taken != 0) inventory.set_changed();  // used-up treasure slots (quantity 0) go too
    if (removed == 0) continue;
    logger.info("📦 Removed {} treasure items from player {}", removed, player.value);
    total = engine::saturating_add(total, removed);
  }
  if (total != 0) logger.info("✅ Removed {} total treasure items from all players", total);
}

}  // namespace mechanics_core::state
