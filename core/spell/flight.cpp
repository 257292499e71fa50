/*
 * Flies each Moving spell along its angle in the x-y plane, then retires it in two stages: on
 * covering its range it turns Active with its duration timer reset, and once that timer runs out
 * it is despawned with its children. The two systems hand over through the ActiveSpell component,
 * which the first inserts by a queued command and the second filters on.
 */
#include "core/spell/flight.hpp"

#include <cmath>

#include "engine/log/log.hpp"

namespace mechanics_core::spell {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::spell"};

}  // namespace

void handle_moving_spells(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                          engine::Query<engine::Entity, engine::Transform&, const common::Angle&, const SpellSpeed&,
                                        SpellState&, const SpellInitialPosition&, const SpellRange&, const SpellCaster&,
                                        SpellDuration&>
                              spells) {
  const float dt = time->delta_secs();
  for (auto [entity, transform, angle, speed, state, start, range, caster, duration] : spells) {
    if (state.get() != SpellState::Moving) continue;
    // Only while it names this spell: a recast's new spell keeps its own.
    commands.entity(caster.entity).remove_if<common::Casting>([entity](const common::Casting& c) {
      return c.value == entity;
    });

    engine::Vec3& at = transform->translation;
    at.x += std::cos(angle.value) * speed.value * dt;
    at.y += std::sin(angle.value) * speed.value * dt;
    const float dx = at.x - start.value.x;
    const float dy = at.y - start.value.y;
    // Measured after the step, so a spell may stop a little past its range: at speed 300 and a
    // step of 0.02 s it moves 6 units, and a range of 10 ends at 12.
    if (std::sqrt(dx * dx + dy * dy) < range.current) continue;

    *state = SpellState::Active;
    duration->value.reset();
    // The entity may be gone by the time this command runs; insert then returns false and the loss
    // is only logged.
    commands.add([entity](engine::World& world) {
      if (!world.insert(entity, ActiveSpell{})) {
        logger.warn("Spell entity {} no longer exists, cannot make it active", entity);
      }
    });
  }
}

void handle_active_spells(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                          engine::Query<engine::Entity, SpellDuration&, engine::With<ActiveSpell>> spells) {
  for (auto [entity, duration] : spells) {
    if (duration->value.tick(time->delta()).finished()) commands.entity(entity).despawn_recursive();
  }
}

}  // namespace mechanics_core::spell
