#pragma once
// Released spells in flight: straight on from the release point along their facing at their speed,
// until they have flown their range; there they stay, active, for their duration.

#include "core/common/character.hpp"
#include "core/common/timers.hpp"
#include "core/spell/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::spell {

// Moves every flying spell one step; one that has covered its range becomes active (its duration
// starts then). A flying spell is no longer its caster's unreleased one: the caster's Casting goes
// while it still names this spell.
void handle_moving_spells(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                          engine::Query<engine::Entity, engine::Transform&, const common::Angle&, const SpellSpeed&,
                                        SpellState&, const SpellInitialPosition&, const SpellRange&, const SpellCaster&,
                                        SpellDuration&>
                              spells);

// Counts the active spells' duration; a spell whose duration is over goes.
void handle_active_spells(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                          engine::Query<engine::Entity, SpellDuration&, engine::With<ActiveSpell>> spells);

}  // namespace mechanics_core::spell
