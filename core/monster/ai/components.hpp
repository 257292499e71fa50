#pragma once
// The monster AI's components: the player a monster is after, the components of its thinker's
// scorers and actions, and the pause between cast attempts. All server side; none is replicated.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "engine/ecs/entity.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::monster::ai {

// The player the monster is after.
using MonsterTarget = engine::reflect::Newtype<"MonsterTarget", engine::Entity>;

// Which range a PlayerInRange scorer rates.
enum class RangeType : uint8_t { Aggro, Attack };

constexpr auto describe(RangeType) {
  return engine::reflect::enumeration<RangeType>("RangeType", {{"Aggro", RangeType::Aggro}, {"Attack", RangeType::Attack}});
}

// Scorer: how well the monster's target fits its range.
struct PlayerInRange {
  RangeType range_type = RangeType::Aggro;

  bool operator==(const PlayerInRange&) const = default;

  static constexpr std::string_view type_name = "PlayerInRange";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("range_type", &PlayerInRange::range_type)}; }
};

// Action: chase the target until it is within reach.
using ChasePlayer = engine::reflect::Unit<"ChasePlayer">;

// Action: cast a ready spell at the target. The index is always 0 and not read: the spell is
// drawn at random among the ready ones.
struct CastSpell {
  std::size_t spell_index = 0;

  bool operator==(const CastSpell&) const = default;

  static constexpr std::string_view type_name = "CastSpell";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("spell_index", &CastSpell::spell_index)}; }
};

// The pause after a cast start (one-shot 0.5 s): while it runs, no new cast starts.
using LastSpellAttempt = engine::reflect::Newtype<"LastSpellAttempt", engine::Timer>;

}  // namespace mechanics_core::monster::ai
