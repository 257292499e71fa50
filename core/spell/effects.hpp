#pragma once
// What a spell does to what it hits: its instant damage summed into one magic hit through the
// mitigation formula, its timed effects copied onto the target's TimedEffects and run step by step
// (damage over time, flat stat debuffs and buffs, regeneration, control), and all of a player's
// spell effects ended at death and round reset.

#include <cstdint>

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/map/membership.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/spell/components.hpp"
#include "core/spell/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::spell {

// The damage of one magic hit before friendly fire: (magical attack + summed amounts) reduced by
// the target's magical defence, less so the stronger the attack (penetration 0.25 to 0.75), never
// below a tenth of the total, rounded up, and at least 10.
uint32_t magic_damage(uint32_t magical_attack, uint32_t amount, uint32_t magical_defense);

// A flat stat change of a spell effect put in force (revert false) or taken back (revert true): a
// debuff lowers the stat, a buff raises it; CastTime the other way round. Saturating.
void change_stat(common::Stats& stats, const common::Stat& stat, bool debuff, bool revert);

// Resolves every spell that carries a SpellCollision, once, and despawns it.
void apply_spell_effects(
    engine::Commands commands,
    engine::Query<engine::Entity, const Spell&, const SpellName&, const SpellCollision&, const SpellEffects&,
                  const SpellCaster&, const common::Angle&>
        spells,
    engine::Query<const common::Stats&, const player::PlayerTeam*> casters,
    engine::Query<engine::Entity, common::Health&, const engine::Transform&, const common::Stats&,
                  const map::MapMarker&, TimedEffects*, const player::PlayerTeam*>
        targets,
    engine::Res<map::MapMarkerDB> markers, network::ServerEventWriter<SpellCollisionEvent> clients);

// Advances every running timed effect by one step. An entity brought to 0 health by damage over
// time without a last attacker gets one naming no one, so that its death is still seen.
void process_active_effects(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                            engine::Query<engine::Entity, TimedEffects&, common::Health&, common::Stats&,
                                          const common::LastAttacker*>
                                affected);

// Per request: the stat changes in force are taken back (once, however many requests a player
// gets in one pass), a spell still charging is despawned, and SpellEffects, TimedEffects and
// Casting go.
void handle_spell_effect_cleanup(
    engine::Commands commands, engine::EventReader<CleanupPlayerEffectsEvent> requests,
    engine::Query<const player::Player&, TimedEffects*, common::Stats*, const common::Casting*> players,
    engine::Query<engine::Entity, engine::With<Spell>, engine::Without<SpellInitialPosition>> unreleased);

}  // namespace mechanics_core::spell
