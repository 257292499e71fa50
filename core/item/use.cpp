/*
 * Applies used consumables to the pools of the player entity named in each event. An event passes
 * three checks in turn, definition found, kind consumable, player found, and a failed check logs
 * the reason and moves on to the next event. The effects then run in list order, each heal
 * converting its value to whole points, raising one pool and logging what was really gained. Other
 * effect kinds only write log lines.
 */
#include "core/item/use.hpp"

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::item {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::item::plugin"};

// What one heal did to a pool, kept for the log line: after a capped heal the gain differs from
// the effect's value.
struct Healed {
  uint32_t gained = 0;
  uint32_t was = 0;
  uint32_t now = 0;
};

// The old value must be read before regenerate changes the pool. The gain is the difference, so 80
// of 100 healed by 50 reports 20; the saturating subtraction keeps it at 0 instead of wrapping
// should the value ever end lower.
Healed heal(common::Pool& pool, float value) {
  const uint32_t was = pool.current;
  pool.regenerate(heal_amount(value));
  return {engine::saturating_sub(pool.current, was), was, pool.current};
}

}  // namespace

// The cast handles every out-of-range input, so callers pass effect values unchecked.
uint32_t heal_amount(float value) { return engine::saturating_cast<uint32_t>(value); }

}  // namespace mechanics_core::item

namespace mechanics_core::item::plugin {

void handle_item_use(engine::EventReader<ItemUseEvent> uses, engine::Res<ItemDefinitions> definitions,
                     engine::Query<const player::Player&, common::Health&, common::Mana&, common::Stamina&> players) {
  namespace effect = item_effect_kind;
  for (const ItemUseEvent& use : uses.read()) {
    logger.info("Processing item use event: {}", engine::debug_string(use));
    const ItemDefinition* definition = definitions->find(use.item_id);
    if (definition == nullptr) {
      logger.warn("Could not find item definition for item ID {}", use.item_id);
      continue;
    }
    logger.info("Found item definition: {}", definition->name);
    if (definition->kind != ItemKind::Consumable) {
      logger.info("Item {} is not consumable, skipping", definition->name);
      continue;
    }
    // The query needs the player component and all three pools, so an entity lacking one of them
    // is reported as not found, just like one that has despawned.
    auto found = players.get(use.player_entity);
    if (!found) {
      logger.warn("Could not find player entity {} to apply item effects", engine::debug_string(use.player_entity));
      continue;
    }
    auto& [player, health, mana, stamina] = *found;
    // Log lines below use the id from the component, not the player_id carried by the event.
    const uint64_t id = player.value;
    logger.info("Applying effects for item '{}' to player {}", definition->name, id);

    for (const ItemEffect& item_effect : definition->effects) {
      if (const auto* restore = item_effect.kind.get_if<effect::Heal>()) {
        // Each heal counts as a change of its pool, even one that restores nothing.
        switch (restore->value) {
          case common::PoolKind::Health: {
            const Healed h = heal(health.get_mut(), item_effect.value);
            logger.info("Healed player {} for {} health (was {}, now {})", id, h.gained, h.was, h.now);
            break;
          }
          case common::PoolKind::Mana: {
            const Healed h = heal(mana.get_mut(), item_effect.value);
            logger.info("Restored {} mana to player {} (was {}, now {})", h.gained, id, h.was, h.now);
            break;
          }
          case common::PoolKind::Stamina: {
            const Healed h = heal(stamina.get_mut(), item_effect.value);
            logger.info("Restored {} stamina to player {} (was {}, now {})", h.gained, id, h.was, h.now);
            break;
          }
        }
      } else if (item_effect.kind.is<effect::Buff>()) {
        logger.info("Buffs not implemented yet. below logs are placeholders");
        // Without a duration only the info line above is written.
        if (item_effect.duration) {
          logger.warn("Timed item buffs not yet implemented (duration: {}s)", *item_effect.duration);
        }
      } else if (const auto* constant = item_effect.kind.get_if<effect::Constant>()) {
        logger.info("Constant effect {} - should be handled by equipment system", engine::debug_string(constant->value));
      } else {
        // The remaining kind is Antidote; a new effect kind without its own branch would also end
        // up here and log this text.
        logger.info("Antidote effect applied to player {} (poison removal not yet implemented)", id);
      }
    }
  }
}

}  // namespace mechanics_core::item::plugin
