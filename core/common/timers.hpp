#pragma once
// The timers of melee and casting, and the spell being cast, shared by players and monsters.

#include <string_view>
#include <tuple>

#include "engine/ecs/entity.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::common {

// A player's melee timers, both one-shot.
struct AttackTimer {
  engine::Timer cooldown;      // the next swing needs it finished; every swing restarts it
  engine::Timer attack_state;  // how long a swing keeps the player Attacking

  bool operator==(const AttackTimer&) const = default;

  static constexpr std::string_view type_name = "AttackTimer";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("cooldown", &AttackTimer::cooldown),
                      r::field("attack_state", &AttackTimer::attack_state)};
  }
};

// The running cast of a spell (one-shot).
using CastingTimer = engine::reflect::Newtype<"CastingTimer", engine::Timer>;

// The caster's spell entity that is still charging (not released yet).
using Casting = engine::reflect::Newtype<"Casting", engine::Entity>;

// The lifetime of a swing's sensor (one-shot).
using MeleeAttackTimer = engine::reflect::Newtype<"MeleeAttackTimer", engine::Timer>;

}  // namespace mechanics_core::common
