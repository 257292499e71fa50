/*
 * Places the monsters of a round as the Learn phase begins. In a practice game one monster is
 * spawned directly through commands. Otherwise the round number gives a factor, each spawn point's
 * type id is looked up in the definitions, and a scaled copy goes out as a SpawnMonsterEvent with
 * a fresh id. The shared definitions are only read, so each round scales from the base values.
 */
#include "core/state/monster_respawn.hpp"

#include <string>
#include <utility>

#include "core/map/membership.hpp"
#include "core/monster/bundle.hpp"
#include "core/state/round_scaling.hpp"
#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::state {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::state::monster_respawn"};

// Scales the current value along with the maximum, so a pool defined as full is still full
// afterwards.
void scale_pool(common::Pool& pool, float factor) {
  pool.current = scale_monster_value(pool.current, factor);
  pool.regen = scale_monster_value(pool.regen, factor);
  pool.max = scale_monster_value(pool.max, factor);
}

// The practice monster: the first definition as written, but hard to kill, and no AI.
void spawn_practice_monster(engine::Commands& commands, const monster::MonsterDefinitions& definitions) {
  // front() needs a non-empty list; without definitions the practice game simply gets no monster.
  if (definitions.empty()) return;
  const monster::MonsterDefinition& definition = definitions.list.front();
  // Uses the fixed id 0 and leaves NextMonsterId untouched.
  monster::MonsterBundle bundle = monster::MonsterBundle::create(0, definition, kPracticeMonsterPosition.x,
                                                                 kPracticeMonsterPosition.y);
  // Overrides health inside the bundle, which must happen before the bundle is moved into spawn;
  // stamina and mana stay as defined.
  common::Health& health = bundle.get<common::Health>();
  health.current = 999;
  health.regen = 999;
  health.max = 999;
  // No spawn event is sent here, so the map marker, definition id and collider are attached by
  // hand.
  commands
      .spawn(std::move(bundle), map::MapMarker{std::string(kPracticeMonsterMap)}, monster::MonsterDefId{definition.id})
      .insert(monster::monster_collider(definition));
}

}  // namespace

// Takes its definition by value, so the caller's table stays unscaled and factors never compound:
// at 1.3, a base maximum of 100 becomes 130, whatever earlier rounds used.
monster::MonsterDefinition scale_for_round(monster::MonsterDefinition definition, float factor) {
  scale_pool(definition.health, factor);
  scale_pool(definition.stamina, factor);
  scale_pool(definition.mana, factor);
  definition.stats.physical_attack = scale_monster_value(definition.stats.physical_attack, factor);
  definition.stats.physical_defense = scale_monster_value(definition.stats.physical_defense, factor);
  definition.stats.evasion = scale_monster_value(definition.stats.evasion, factor);
  definition.xp = scale_monster_value(definition.xp, factor);
  return definition;
}

void respawn_monsters_for_round(engine::Commands commands, engine::Query<const map::Map&> maps,
                                engine::Res<monster::MonsterDefinitions> definitions,
                                engine::ResMut<monster::NextMonsterId> next_id,
                                engine::EventWriter<monster::SpawnMonsterEvent> spawns,
                                engine::Res<RoundCounter> round, engine::Res<GameMode> mode) {
  if (*mode == GameMode::Practice) {
    spawn_practice_monster(commands, *definitions);
    return;
  }
  // One error here replaces a warning for every spawn point of every map.
  if (definitions->empty()) {
    logger.error("No monster definitions loaded, can't spawn monsters for new round");
    return;
  }

  // increment_round_counter runs earlier in the same chain, so this is already the new round's
  // number.
  const uint32_t number = round->value;
  const float factor = monster_scaling_factor(number);
  logger.info("🔥 Round {} - Monster scaling factor: {:.2}x", number, engine::display(factor));

  uint32_t spawned = 0;
  for (const map::Map& map : maps) {
    logger.info("🐉 Spawning {} monsters on map '{}' (Round {})", map.monsters.size(), map.name, number);
    for (const map::SpawnPoint& point : map.monsters) {
      const monster::MonsterDefinition* base = definitions->at(point.id);
      // An unknown type id skips just this point and uses up no monster id.
      if (base == nullptr) {
        logger.warn("No monster definition found for type ID {} in map '{}'", point.id, map.name);
        continue;
      }
      monster::MonsterDefinition scaled = scale_for_round(*base, factor);
      // Logs one sample, the first monster actually spawned, and has to come before scaled is
      // moved into the event.
      if (spawned == 0) {
        logger.info("📊 {} scaling - HP: {} → {}, ATK: {} → {}, XP: {} → {}", base->name, base->health.max,
                    scaled.health.max, base->stats.physical_attack, scaled.stats.physical_attack, base->xp, scaled.xp);
      }
      const uint64_t monster_id = next_id->value;
      // Saturates at the largest id instead of wrapping round to 0, the practice monster's id.
      next_id->value = engine::saturating_add(monster_id, uint64_t{1});
      spawns.send({std::move(scaled), map.name, monster_id, point.position});
      spawned = engine::saturating_add(spawned, 1u);
    }
  }
  if (spawned > 0) {
    logger.info("✅ Spawned {} monsters for Round {} ({}% stronger than base)", spawned, number,
                stronger_percent(factor));
  }
}

}  // namespace mechanics_core::state
