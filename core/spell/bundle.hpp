#pragma once
// The components of a new spell entity: one cast of a spell at its caster's level.

#include <cstdint>

#include "core/common/character.hpp"
#include "core/network/replication.hpp"
#include "core/spell/components.hpp"
#include "core/spell/definition.hpp"
#include "engine/ecs/bundle.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::spell {

struct SpellBundle
    : engine::Bundle<Spell, SpellName, SpellDefId, engine::Transform, common::Angle, SpellEffects, SpellRange,
                     SpellSpeed, SpellRadius, SpellDuration, SpellCastTimer, SpellState, SpellCaster,
                     network::Replicated> {
  // A spell charging at its caster: the caster's transform and angle, `started` (seconds of the
  // engine clock) for the charge, SpellRange {0, range}, and the effects prepared for their hits
  // (timed ones get their timers, tick counts and damage per tick).
  static SpellBundle from_calculated(uint64_t spell_id, engine::Entity caster, uint64_t caster_id,
                                     SpellCasterType caster_type, const engine::Transform& caster_transform,
                                     float started, float angle, const SpellDefinition& definition,
                                     const CalculatedSpell& calculated);
};

// An effect as a hit carries it. Instant: as authored. Timed (duration d, interval i): ticks =
// ⌊d / i⌋ (saturating) when i > 0, else 1; a one-shot timer of d; a repeating timer of i when
// i > 0; value = the damage per tick (amount / max(ticks, 1)) for Damage, the tick count
// otherwise.
SpellEffect prepare_effect(const SpellEffect& effect);

}  // namespace mechanics_core::spell
