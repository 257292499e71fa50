/*
 * Applies collision events to released spells. A spell is found on either side of the event,
 * marked Collided, and then either despawned on a static body or given its target for later
 * effects. The query filters on the release point and on SpellCollision decide which spells still
 * count.
 */
#include "core/collisions/spell_hits.hpp"

namespace mechanics_core::collisions {

void spell_entity_collisions(
    engine::Commands commands,
    engine::Query<engine::Entity, spell::SpellState&, const spell::SpellCaster&, engine::With<spell::SpellInitialPosition>,
                  engine::Without<spell::SpellCollision>>
        spells,
    engine::Query<engine::Entity, engine::With<Static>> walls, engine::EventReader<CollisionEvent> events,
    engine::Query<engine::Entity, engine::With<engine::Transform>> placed) {
  for (const CollisionEvent& event : events.read()) {
    engine::Entity spell_entity = event.entity_a;
    engine::Entity hit = event.entity_b;
    if (!spells.contains(spell_entity)) {
      std::swap(spell_entity, hit);
      if (!spells.contains(spell_entity)) continue;
    }
    auto [entity, state, caster] = *spells.get(spell_entity);
    // Skipped before the state is written, so a charging spell or one touching its caster stays as
    // it was.
    if (state.get() == spell::SpellState::Charging || hit == caster.entity) continue;
    *state = spell::SpellState::Collided;
    if (walls.contains(hit)) {
      commands.entity(entity).despawn_recursive();
      continue;
    }
    // Every thing it touches this step is marked; the last target recorded is the one it acts on.
    if (placed.contains(hit)) commands.entity(hit).insert(common::LastAttacker{caster.entity});
    // Either change alone takes the spell out of the spells query, so it cannot pick a new target
    // in later steps.
    commands.entity(entity).insert(spell::SpellCollision{hit}).remove<spell::SpellInitialPosition>();
  }
}

}  // namespace mechanics_core::collisions
