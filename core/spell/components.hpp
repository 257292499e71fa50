#pragma once
// The components of a spell entity (a cast in play) and the counter of spell ids.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/spell/definition.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::spell {

// Marks a spell entity and holds its id (from NextSpellId).
using Spell = engine::reflect::Newtype<"Spell", uint64_t>;

using SpellName = engine::reflect::Newtype<"SpellName", std::string>;
using SpellDefId = engine::reflect::Newtype<"SpellDefId", uint32_t>;

// The effects a hit applies, prepared for the cast's level.
using SpellEffects = engine::reflect::Newtype<"SpellEffects", std::vector<SpellEffect>>;

// Distance flown so far and the distance the spell may fly, in world units.
struct SpellRange {
  float current = 0.0f;
  float max = 0.0f;
  bool operator==(const SpellRange&) const = default;
  static constexpr std::string_view type_name = "SpellRange";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("current", &SpellRange::current),
                      engine::reflect::field("max", &SpellRange::max)};
  }
};

using SpellSpeed = engine::reflect::Newtype<"SpellSpeed", float>;  // world units per second
using SpellRadius = engine::reflect::Newtype<"SpellRadius", float>;  // world units

// How long the spell lasts (one-shot).
using SpellDuration = engine::reflect::Newtype<"SpellDuration", engine::Timer>;

// The charging of the cast (one-shot) and when it began, in seconds of the engine clock.
struct SpellCastTimer {
  engine::Timer timer;
  float started = 0.0f;
  bool operator==(const SpellCastTimer&) const = default;
  static constexpr std::string_view type_name = "SpellCastTimer";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("timer", &SpellCastTimer::timer),
                      engine::reflect::field("started", &SpellCastTimer::started)};
  }
};

// Where the spell is in its life; the value is the wire value.
enum class SpellState : uint8_t { Moving, Active, Charging, Collided };

constexpr auto describe(SpellState) {
  using enum SpellState;
  return engine::reflect::enumeration<SpellState>(
      "SpellState", {{"Moving", Moving}, {"Active", Active}, {"Charging", Charging}, {"Collided", Collided}});
}

// Who casts. Indexes 2 and 3 are valid on the wire but never produced.
enum class SpellCasterType : uint8_t { Player, Monster, Reserved2, Reserved3 };

constexpr auto describe(SpellCasterType) {
  using enum SpellCasterType;
  return engine::reflect::enumeration<SpellCasterType>(
      "SpellCasterType", {{"Player", Player}, {"Monster", Monster}, {"Reserved2", Reserved2}, {"Reserved3", Reserved3}});
}

struct SpellCaster {
  uint64_t id = 0;  // a player's Player id or a monster's Monster id
  engine::Entity entity;
  SpellCasterType ty = SpellCasterType::Player;
  bool operator==(const SpellCaster&) const = default;
  static constexpr std::string_view type_name = "SpellCaster";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &SpellCaster::id), r::field("entity", &SpellCaster::entity),
                      r::field("ty", &SpellCaster::ty)};
  }
};

// Where a released spell left its caster: its flight distance is measured from here. Charging
// spells have none, and a hit takes it away (the spell then stops).
using SpellInitialPosition = engine::reflect::Newtype<"SpellInitialPosition", engine::Vec3>;

// Marks a spell that has flown its range and now acts where it stopped, for its duration.
using ActiveSpell = engine::reflect::Unit<"ActiveSpell">;

// The entity a spell hit; its effects are applied to it in the next pass of the effect system.
struct SpellCollision {
  engine::Entity target;
  bool operator==(const SpellCollision&) const = default;
  static constexpr std::string_view type_name = "SpellCollision";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("target", &SpellCollision::target)}; }
};

// The timed spell effects running on a player or monster, in the order they were added.
using TimedEffects = engine::reflect::Newtype<"TimedEffects", std::vector<SpellEffect>>;

// Resource: the id of the last spell spawned; the first spell gets 1.
struct NextSpellId {
  uint64_t value = 0;
};

}  // namespace mechanics_core::spell
