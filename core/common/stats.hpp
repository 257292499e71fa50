#pragma once
// The ten combat stats, and `Stat`: one of them named together with an amount, the operand of
// buffs, debuffs, item effects and item requirements.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::common {

struct Stats {
  uint32_t physical_attack = 0;
  uint32_t physical_defense = 0;
  uint32_t magical_attack = 0;
  uint32_t magical_defense = 0;
  uint32_t cast_time = 0;
  uint32_t cooldown_reduction = 0;
  uint32_t crit_chance = 0;  // whole percent
  uint32_t evasion = 0;
  uint32_t attack_speed = 0;
  uint32_t speed = 0;  // world units per second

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

namespace stat {

// The variant names of `Stat`, in the field order of `Stats`.
inline constexpr std::string_view kNames[] = {"PhysicalAttack", "PhysicalDefense",   "MagicalAttack", "MagicalDefense",
                                              "CastTime",       "CooldownReduction", "CritChance",    "Evasion",
                                              "AttackSpeed",    "Speed"};

// One variant of `Stat`: a newtype over the amount, named after the stat.
template <std::size_t Index>
struct Amount {
  static constexpr std::size_t index = Index;

  uint32_t amount = 0;

  bool operator==(const Amount&) const = default;

  static constexpr std::string_view type_name = kNames[Index];
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("amount", &Amount::amount)}; }
};

using PhysicalAttack = Amount<0>;
using PhysicalDefense = Amount<1>;
using MagicalAttack = Amount<2>;
using MagicalDefense = Amount<3>;
using CastTime = Amount<4>;
using CooldownReduction = Amount<5>;
using CritChance = Amount<6>;
using Evasion = Amount<7>;
using AttackSpeed = Amount<8>;
using Speed = Amount<9>;

}  // namespace stat

// The variants stand in the field order of `Stats`: variant i names field i.
struct Stat : engine::reflect::Enum<stat::PhysicalAttack, stat::PhysicalDefense, stat::MagicalAttack,
                                    stat::MagicalDefense, stat::CastTime, stat::CooldownReduction,
                                    stat::CritChance, stat::Evasion, stat::AttackSpeed, stat::Speed> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "Stat";

  constexpr uint32_t amount() const {
    return std::visit([](const auto& s) { return s.amount; }, variant());
  }
};

// The field of `stats` that `stat` names (by position: variant i is field i).
template <class S>
  requires std::same_as<std::remove_const_t<S>, Stats>
constexpr auto& field_of(S& stats, const Stat& stat) {
  decltype(&stats.speed) result = nullptr;
  std::size_t i = 0;
  engine::reflect::for_each_member(stats, [&](std::string_view, auto& value) {
    if (i++ == stat.index()) result = &value;
  });
  return *result;
}

}  // namespace mechanics_core::common
