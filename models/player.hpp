#pragma once
// The stored player record: everything the server keeps about one player between matches.
//
// The record mirrors the simulation's player components, but it is a type of its own: several
// sub-records share their short names with simulation types while differing in field order or
// field types, so they are always written with their module path (shared::models::player::Stats).
// Field order is declaration order; it is the order of the stored array and of the hash input.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/math/u128.hpp"
#include "engine/reflect/reflect.hpp"

namespace shared::models::player {

// A resource pool. Only current, regen and max are stored; the accumulator is run-time state,
// reads back as 0, and still takes part in the record's hash.
struct Pool {
  uint32_t current = 0;
  uint32_t regen = 0;
  uint32_t max = 0;
  uint32_t regen_accumulator = 0;

  bool operator==(const Pool&) const = default;

  static constexpr std::string_view type_name = "Pool";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("current", &Pool::current), r::field("regen", &Pool::regen),
                      r::field("max", &Pool::max)};
  }
};

struct Stats {
  uint32_t physical_attack = 0;
  uint32_t physical_defense = 0;
  uint32_t magical_attack = 0;
  uint32_t magical_defense = 0;
  uint32_t cast_time = 0;
  uint32_t cooldown_reduction = 0;
  uint32_t crit_chance = 0;
  uint32_t evasion = 0;
  uint32_t attack_speed = 0;
  uint32_t speed = 0;

  bool operator==(const Stats&) const = default;

  static constexpr std::string_view type_name = "Stats";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("physical_attack", &Stats::physical_attack),
                      r::field("physical_defense", &Stats::physical_defense),
                      r::field("magical_attack", &Stats::magical_attack),
                      r::field("magical_defense", &Stats::magical_defense),
                      r::field("cast_time", &Stats::cast_time),
                      r::field("cooldown_reduction", &Stats::cooldown_reduction),
                      r::field("crit_chance", &Stats::crit_chance),
                      r::field("evasion", &Stats::evasion),
                      r::field("attack_speed", &Stats::attack_speed),
                      r::field("speed", &Stats::speed)};
  }
};

// The stored order of the attributes, which differs from the simulation's component.
struct Attributes {
  uint32_t strength = 0;
  uint32_t toughness = 0;
  uint32_t focus = 0;
  uint32_t agility = 0;
  uint32_t precision = 0;
  uint32_t mental = 0;
  uint32_t constitution = 0;
  uint32_t intelligence = 0;

  // Every attribute set to the same value.
  static constexpr Attributes all(uint32_t value) {
    return {value, value, value, value, value, value, value, value};
  }

  bool operator==(const Attributes&) const = default;

  static constexpr std::string_view type_name = "Attributes";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("strength", &Attributes::strength),
                      r::field("toughness", &Attributes::toughness),
                      r::field("focus", &Attributes::focus),
                      r::field("agility", &Attributes::agility),
                      r::field("precision", &Attributes::precision),
                      r::field("mental", &Attributes::mental),
                      r::field("constitution", &Attributes::constitution),
                      r::field("intelligence", &Attributes::intelligence)};
  }
};

// The stored player state. Attacking and Casting stand in the other order than in the
// simulation's PlayerState: convert by name, never by index.
enum class State : uint8_t { Idle, Moving, Dashing, Casting, Attacking, Paralized, Meditating };

constexpr auto describe(State) {
  return engine::reflect::enumeration<State>("State", {{"Idle", State::Idle},
                                               {"Moving", State::Moving},
                                               {"Dashing", State::Dashing},
                                               {"Casting", State::Casting},
                                               {"Attacking", State::Attacking},
                                               {"Paralized", State::Paralized},
                                               {"Meditating", State::Meditating}});
}

struct Spell {
  uint32_t id = 0;
  uint32_t lvl = 0;
  engine::u128 cd = 0;  // remaining cooldown in milliseconds
  bool incd = false;

  bool operator==(const Spell&) const = default;

  static constexpr std::string_view type_name = "Spell";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &Spell::id), r::field("lvl", &Spell::lvl),
                      r::field("cd", &Spell::cd), r::field("incd", &Spell::incd)};
  }
};

struct Spellbook {
  std::vector<Spell> list;
  uint64_t selected = 0;

  bool operator==(const Spellbook&) const = default;

  static constexpr std::string_view type_name = "Spellbook";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("list", &Spellbook::list), r::field("selected", &Spellbook::selected)};
  }
};

struct InventorySlot {
  uint32_t item_id = 0;
  uint32_t quantity = 0;

  bool operator==(const InventorySlot&) const = default;

  static constexpr std::string_view type_name = "InventorySlot";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("item_id", &InventorySlot::item_id),
                      r::field("quantity", &InventorySlot::quantity)};
  }
};

struct Inventory {
  std::vector<InventorySlot> slots;
  uint32_t balance = 0;

  bool operator==(const Inventory&) const = default;

  static constexpr std::string_view type_name = "Inventory";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("slots", &Inventory::slots), r::field("balance", &Inventory::balance)};
  }
};

struct Player {
  uint32_t xp = 0;
  uint32_t level = 0;
  uint32_t points = 0;
  uint32_t att_points = 0;
  Pool health;
  Pool mana;
  Pool stamina;
  Stats stats;
  std::string team;  // "A" or "B" once saved; "a" in a fresh record
  std::array<int32_t, 2> position{};  // x, y in whole world units
  State state = State::Idle;
  Spellbook spells;
  Inventory inventory;
  Attributes attributes;

  // A fresh level-1 record whose pools and stats are derived from the attributes.
  static Player create(const Attributes& attributes);
  // SipHash-1-3 (zero key) of the whole record, accumulator included; the store compares it with
  // the value of the last save to skip writing unchanged records.
  uint64_t calculate_hash() const;

  bool operator==(const Player&) const = default;

  static constexpr std::string_view type_name = "Player";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("xp", &Player::xp),
                      r::field("level", &Player::level),
                      r::field("points", &Player::points),
                      r::field("att_points", &Player::att_points),
                      r::field("health", &Player::health),
                      r::field("mana", &Player::mana),
                      r::field("stamina", &Player::stamina),
                      r::field("stats", &Player::stats),
                      r::field("team", &Player::team),
                      r::field("position", &Player::position),
                      r::field("state", &Player::state),
                      r::field("spells", &Player::spells),
                      r::field("inventory", &Player::inventory),
                      r::field("attributes", &Player::attributes)};
  }
};

}  // namespace shared::models::player
