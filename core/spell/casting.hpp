#pragma once
// A cast from the press to the release. A player's `Ability` press pays the mana and starts the
// casting state; `spawn_spells` turns the cast request (a player's or a monster's) into a spell
// entity that charges in front of its caster; a player's release (a monster's cast timer) lets it
// fly a share of its range that grows with the charge, and starts the spell's cooldown.

#include <cstdint>

#include "core/collisions/collider.hpp"
#include "core/common/character.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/map/membership.hpp"
#include "core/network/events.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/spell/components.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::spell {

// A released spell's sensor: a circle of its radius on the attack layer, meeting players, monsters,
// walls and the map's bounds.
inline collisions::Collider released_spell_collider(float radius) {
  namespace l = collisions::layers;
  return {collisions::ColliderShape::Circle{radius}, l::kAttack, l::kPlayer | l::kMonster | l::kBoundary | l::kWall, true};
}

// The seconds a player casts: the spell's cast time shortened by the caster's cast_time stat (a
// percentage), by at most 80 %.
float player_cast_seconds(float cast_time, uint32_t cast_time_stat);

// How far a released spell flies, as a share of its range: the time held over the cast time, at
// most 1 (1 for a zero-length cast).
float release_factor(float elapsed, float started, const engine::Timer& cast_timer);

// `Ability` presses (value 0) of living players: the selected spell, if it is known, affordable and
// not cooling down, is paid for and requested (CastSpellEvent). A selection past the spellbook or
// an unknown spell is skipped with a warning; the other presses are still handled.
void player_spell_casting_event(
    engine::Commands commands, engine::EventReader<network::FromClient<player::Ability>> abilities,
    engine::Res<SpellDefinitions> definitions,
    engine::Query<engine::Entity, const player::Player&, common::Spellbook&, player::PlayerState&, const common::Stats&,
                  common::Mana&, engine::Without<player::Dead>>
        players,
    engine::EventWriter<CastSpellEvent> casts);

// One charging spell entity per cast request (NextSpellId + 1 is its id), replacing the caster's
// unreleased one. A request whose slot or spell no longer fits the caster's spellbook is skipped
// with a warning.
void spawn_spells(engine::Commands commands, engine::Res<SpellDefinitions> definitions,
                  engine::Res<engine::Time<engine::Fixed>> time, engine::ResMut<NextSpellId> next_id,
                  engine::Query<engine::Entity, const engine::Transform&, const common::Angle&,
                                const common::Spellbook&, const map::MapMarker&, const common::Casting*>
                      casters,
                  engine::EventReader<CastSpellEvent> requests, engine::Res<map::MapMarkerDB> markers,
                  network::ServerEventWriter<SpellCastingEvent> clients,
                  engine::Query<engine::Entity, engine::With<Spell>> spells);

// Charging spells count their cast time and stay 35 units in front of their caster, facing its way.
// A charging spell whose caster is gone (a player who left the match) goes too.
void update_casting_timers(
    engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
    engine::Query<engine::Entity, const SpellCaster&, const SpellState&, engine::Transform&, common::Angle&,
                  SpellCastTimer&, engine::With<Spell>, engine::Without<SpellInitialPosition>,
                  engine::Without<player::Player>>
        spells,
    engine::Query<const engine::Transform&, const common::Angle&, engine::Without<Spell>> casters);

// Releases the charging spells of the players who let go of the button this step, and the
// monsters' spells whose cast time is over: they start flying with their collider, the clients of
// the map hear of it, and the caster's spell starts cooling down.
void handle_release_ability(
    engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
    engine::Query<engine::Entity, const Spell&, const SpellDefId&, const engine::Transform&, const SpellCaster&,
                  SpellRange&, const SpellCastTimer&, SpellState&, const SpellRadius&, const map::MapMarker&>
        spells,
    engine::EventReader<network::FromClient<player::Ability>> abilities,
    engine::Query<engine::Entity, const player::Player&> players,
    network::ServerEventWriter<SpellMovingEvent> clients, engine::Res<map::MapMarkerDB> markers,
    engine::Res<SpellDefinitions> definitions, engine::Query<common::Spellbook&> spellbooks);

// Counts every cooling-down spellbook entry down; a finished one is ready again.
void update_spell_cooldowns(engine::Res<engine::Time<engine::Fixed>> time, engine::Query<common::Spellbook&> spellbooks);

}  // namespace mechanics_core::spell
