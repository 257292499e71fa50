#pragma once
// Spell hits: a released spell that touches something other than its caster is marked Collided.
// On a wall it is gone at once, without effect; anything else becomes its target (SpellCollision,
// whose effects the spell plugin applies) and gets the caster as its last attacker. A hit spell
// loses its release point, so it no longer flies.

#include "core/collisions/event.hpp"
#include "core/common/combat.hpp"
#include "core/spell/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::collisions {

void spell_entity_collisions(
    engine::Commands commands,
    engine::Query<engine::Entity, spell::SpellState&, const spell::SpellCaster&, engine::With<spell::SpellInitialPosition>,
                  engine::Without<spell::SpellCollision>>
        spells,
    engine::Query<engine::Entity, engine::With<Static>> walls, engine::EventReader<CollisionEvent> events,
    engine::Query<engine::Entity, engine::With<engine::Transform>> placed);

}  // namespace mechanics_core::collisions
