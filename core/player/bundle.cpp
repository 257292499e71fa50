/*
 * Builds a player's components from a stored record and converts states and attributes in both
 * directions. Enums and plain records are matched by name through reflection, so the two sides may
 * differ in order but must agree on names. Creating a bundle first rebuilds the spellbook and the
 * inventory entry by entry, then lists the components, converting the remaining fields in place.
 */
#include "core/player/bundle.hpp"

#include <utility>

#include "core/team/team_id.hpp"
#include "engine/math/numeric.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::player {

namespace stored = shared::models::player;

namespace {

// Converts an enum to the variant of the same name in another enum.
template <class To, class From>
To by_name(From value) {
  // The parse result is dereferenced unchecked, so `To` must have a variant for every name `From`
  // can hold. A variant added to one enum has to be added to the other.
  return *engine::reflect::enum_description<To>().parse(engine::reflect::variant_name(value));
}

// Copies every field of `from` into the field of the same name of `to`.
template <class To, class From>
To fields_by_name(const From& from) {
  To to;
  // Every field of `from` is tried against every field of `to`. One without a partner is dropped,
  // and a target without a source keeps its default-constructed value. The names are compared at
  // run time, so the assignment must compile for every pairing of field types, not just the
  // matching ones.
  engine::reflect::for_each_member(from, [&](std::string_view name, const auto& value) {
    engine::reflect::for_each_member(to, [&](std::string_view to_name, auto& target) {
      if (to_name == name) target = value;
    });
  });
  return to;
}

template <class P>
P pool_from(const stored::Pool& p) {
  P pool;
  pool.current = p.current;
  pool.regen = p.regen;
  pool.max = p.max;
  return pool;  // a rebuilt pool starts its regeneration afresh
}

// The melee timers of a new player: neither has run, so the first swing waits 0.3 s.
common::AttackTimer fresh_attack_timer() {
  const engine::Timer timer = *engine::Timer::from_seconds(0.3f, engine::TimerMode::Once);
  return {timer, timer};
}

}  // namespace

PlayerState player_state_from(stored::State state) { return by_name<PlayerState>(state); }

stored::State stored_state_from(PlayerState state) { return by_name<stored::State>(state); }

common::Attributes attributes_from(const stored::Attributes& attributes) {
  return fields_by_name<common::Attributes>(attributes);
}

stored::Attributes stored_attributes_from(const common::Attributes& attributes) {
  return fields_by_name<stored::Attributes>(attributes);
}

PlayerBundle PlayerBundle::create(uint64_t client_id, std::string email, std::string name, stored::Player record) {
  common::Spellbook spellbook;
  spellbook.selected = record.spells.selected;
  spellbook.list.reserve(record.spells.list.size());
  for (const stored::Spell& spell : record.spells.list) {
    // The stored cooldown is whole milliseconds; only its low 64 bits count.
    const auto cooldown = engine::Duration::from_millis(static_cast<uint64_t>(spell.cd));
    // The timer is built from the full cooldown alone, so no elapsed time is carried over: a
    // stored 1500 gives a one-shot timer of 1.5 s.
    spellbook.list.push_back({spell.id, spell.lvl, engine::Timer(cooldown, engine::TimerMode::Once), spell.incd});
  }

  common::Inventory inventory;
  inventory.balance = record.inventory.balance;
  inventory.items.reserve(record.inventory.slots.size());
  for (const stored::InventorySlot& slot : record.inventory.slots) {
    inventory.items.push_back({slot.item_id, slot.quantity});
  }

  // The values are positional and must keep the order of the bundle's type list. Angle and
  // movement timer are not read from the record and start at 0.
  return {{{
      Player{client_id},
      PlayerEmail{std::move(email)},
      PlayerName{std::move(name)},
      engine::Transform::from_xyz(engine::to_f32(record.position[0]), engine::to_f32(record.position[1]), 0.0f),
      PlayerXP{record.xp},
      common::Level{record.level},
      SkillPoints{record.points},
      AttributePoints{record.att_points},
      pool_from<common::Health>(record.health),
      pool_from<common::Mana>(record.mana),
      pool_from<common::Stamina>(record.stamina),
      fields_by_name<common::Stats>(record.stats),
      attributes_from(record.attributes),
      player_state_from(record.state),
      PlayerTeam{team::parse_team_id(record.team).value_or(team::TeamId::A)},
      common::Angle{0.0f},
      std::move(spellbook),
      std::move(inventory),
      MovementTimer{0.0f},
      fresh_attack_timer(),
      network::Replicated{},
  }}};
}

}  // namespace mechanics_core::player
