#include "core/player/bundle.hpp"

#include <utility>

#include "core/team/team_id.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::player {

namespace stored = shared::models::player;

namespace {

// Converts an enum to the variant of the same name in another enum.
template <class To, class From>
To by_name(From value) {
  return *engine::reflect::enum_description<To>().parse(engine::reflect::variant_name(value));
}

// Copies every field of `from` into the field of the same name of `to`.
template <class To, class From>
To fields_by_name(const From& from) {
  To to;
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
  PlayerBundle b;
  b.player = {client_id};
  b.email = {std::move(email)};
  b.name = {std::move(name)};
  b.transform = engine::Transform::from_xyz(static_cast<float>(record.position[0]),
                                            static_cast<float>(record.position[1]), 0.0f);
  b.xp = {record.xp};
  b.level = {record.level};
  b.skill_points = {record.points};
  b.attribute_points = {record.att_points};
  b.health = pool_from<common::Health>(record.health);
  b.mana = pool_from<common::Mana>(record.mana);
  b.stamina = pool_from<common::Stamina>(record.stamina);
  b.stats = fields_by_name<common::Stats>(record.stats);
  b.attributes = attributes_from(record.attributes);
  b.state = player_state_from(record.state);
  b.team = {team::parse_team_id(record.team).value_or(team::TeamId::A)};
  b.angle = {0.0f};

  b.spellbook.selected = record.spells.selected;
  b.spellbook.list.reserve(record.spells.list.size());
  for (const stored::Spell& spell : record.spells.list) {
    // The stored cooldown is whole milliseconds; only its low 64 bits count.
    const auto cooldown = engine::Duration::from_millis(static_cast<uint64_t>(spell.cd));
    b.spellbook.list.push_back({spell.id, spell.lvl, engine::Timer(cooldown, engine::TimerMode::Once), spell.incd});
  }

  b.inventory.balance = record.inventory.balance;
  b.inventory.items.reserve(record.inventory.slots.size());
  for (const stored::InventorySlot& slot : record.inventory.slots) {
    b.inventory.items.push_back({slot.item_id, slot.quantity});
  }

  b.movement_timer = {0.0f};
  b.attack_timer = fresh_attack_timer();
  return b;
}

}  // namespace mechanics_core::player
