/*
 * Turns a monster definition into the full component set of one entity. The helpers expand the id
 * lists into a spellbook and an inventory and supply the attack timers. create takes its
 * definition by value and moves the name out of that copy, so a record the caller passes by name
 * stays intact.
 */
#include "core/monster/bundle.hpp"

#include <utility>

#include "engine/time/timer.hpp"

namespace mechanics_core::monster {

namespace {

common::Spellbook spellbook_of(const std::vector<uint32_t>& spell_ids) {
  common::Spellbook book;
  book.list.reserve(spell_ids.size());
  for (uint32_t id : spell_ids) {
    book.list.push_back({id, 1, engine::Timer(engine::Duration{}, engine::TimerMode::Once), false});
  }
  return book;
}

common::Inventory inventory_of(const std::vector<uint32_t>& item_ids) {
  common::Inventory inventory;
  inventory.items.reserve(item_ids.size());
  for (uint32_t id : item_ids) inventory.items.push_back({id, 1});
  return inventory;
}

// Both timers start as copies of one 0.3 second one-shot; the unchecked dereference relies on
// from_seconds accepting that constant.
common::AttackTimer fresh_attack_timer() {
  const engine::Timer timer = *engine::Timer::from_seconds(0.3f, engine::TimerMode::Once);
  return {timer, timer};
}

}  // namespace

MonsterBundle MonsterBundle::create(uint64_t monster_id, MonsterDefinition definition, float x, float y) {
  // Filled by position: the values must keep the order of the Bundle type list in the header.
  return MonsterBundle{{{
      Monster{monster_id},
      MonsterName{std::move(definition.name)},
      MonsterXP{definition.xp},
      common::Level{definition.level},
      engine::Transform::from_xyz(x, y, 0.0f),
      common::Angle{0.0f},
      MonsterState::Idle,
      common::Health{definition.health},
      common::Stamina{definition.stamina},
      common::Mana{definition.mana},
      definition.stats,
      MonsterSize{definition.size},
      MonsterAggroRange{definition.aggro_range},
      spellbook_of(definition.spell_ids),
      inventory_of(definition.item_ids),
      MonsterPath{},
      MonsterAI{},
      fresh_attack_timer(),
      network::Replicated{},
  }}};
}

}  // namespace mechanics_core::monster
