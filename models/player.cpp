/*
 * Derives a new player's record from its attributes and reduces a record to a 64-bit hash for
 * spotting changes. The two share no state: create fills a Player by value, and calculate_hash
 * feeds a local hasher in a fixed sequence. That sequence is part of the result, so reordering,
 * widening or dropping a write changes the hash of an unchanged record.
 */
#include "models/player.hpp"

#include <algorithm>
#include <cstdint>

#include "models/siphash.hpp"

namespace shared::models::player {

// All arithmetic here is plain u32 arithmetic: products are taken before divisions and wrap.
Player Player::create(const Attributes& a) {
  Player p;
  p.xp = 0;
  p.level = 1;
  p.points = 1;
  p.att_points = 0;

  // Regen is a percentage of the maximum, rounded down: constitution 10 gives 250 health and 750 /
  // 100 = 7 regen. The pool starts full.
  const uint32_t health_max = 15u * a.constitution + 100u;
  p.health = {health_max, 3u * health_max / 100u, health_max, 0};
  const uint32_t mana_max = 20u * a.intelligence + 50u;
  p.mana = {mana_max, 5u * mana_max / 100u, mana_max, 0};
  const uint32_t stamina_max = 20u * a.agility + 75u;
  p.stamina = {stamina_max, 10u * stamina_max / 100u, stamina_max, 0};

  // Compared with 100 before subtracting, as an unsigned difference would wrap: focus 10 and
  // intelligence 10 give 25, so cast_time is 75; from 100 upwards it is 0.
  const uint32_t cast_bonus = 2u * a.focus + a.intelligence / 2u;
  p.stats = {
      .physical_attack = 3u * a.strength + a.precision / 2u,
      .physical_defense = 4u * a.toughness + a.constitution / 2u,
      .magical_attack = 3u * a.intelligence + a.focus / 2u,
      .magical_defense = 4u * a.mental + a.toughness / 3u,
      .cast_time = cast_bonus > 100u ? 0u : 100u - cast_bonus,
      .cooldown_reduction = std::min(2u * a.focus + a.mental / 2u, 50u),
      .crit_chance = std::min(2u * a.precision + a.agility / 3u, 75u),
      .evasion = std::min(2u * a.agility + a.precision / 3u, 50u),
      .attack_speed = a.strength / 3u + 3u * a.agility,
      .speed = 7u * a.agility + a.constitution / 2u,
  };

  p.team = "a";
  p.position = {-90, -240};
  p.state = State::Idle;
  p.attributes = a;
  return p;
}

uint64_t Player::calculate_hash() const {
  SipHasher13 h;
  // Written by hand because Pool::fields() leaves out the accumulator.
  const auto pool = [&](const Pool& p) {
    h.write_le(p.current);
    h.write_le(p.regen);
    h.write_le(p.max);
    h.write_le(p.regen_accumulator);
  };
  // Widened to 64 bits so the hash doesn't depend on the platform's size_t.
  const auto length = [&](std::size_t n) { h.write_le(static_cast<uint64_t>(n)); };

  h.write_le(xp);
  h.write_le(level);
  h.write_le(points);
  h.write_le(att_points);
  pool(health);
  pool(mana);
  pool(stamina);
  engine::reflect::for_each_member(stats, [&](std::string_view, uint32_t v) { h.write_le(v); });

  // The text has no length prefix; the 0xff after it, a byte UTF-8 never uses, marks its end.
  h.write({reinterpret_cast<const uint8_t*>(team.data()), team.size()});
  h.write_le(uint8_t{0xff});

  length(position.size());
  for (int32_t v : position) h.write_le(static_cast<uint32_t>(v));

  h.write_le(static_cast<uint64_t>(state));

  // The count keeps list elements from being confused with the values that follow.
  length(spells.list.size());
  for (const Spell& s : spells.list) {
    h.write_le(s.id);
    h.write_le(s.lvl);
    h.write_le(s.cd);
    h.write_le(static_cast<uint8_t>(s.incd));
  }
  h.write_le(spells.selected);

  length(inventory.slots.size());
  for (const InventorySlot& s : inventory.slots) {
    h.write_le(s.item_id);
    h.write_le(s.quantity);
  }
  h.write_le(inventory.balance);

  engine::reflect::for_each_member(attributes, [&](std::string_view, uint32_t v) { h.write_le(v); });
  return h.finish();
}

}  // namespace shared::models::player
