/*
 * Carries a cast through its stages, with systems that hand work on through events and components.
 * A press pays mana and sends a CastSpellEvent, from which spawn_spells creates a spell entity in
 * SpellState::Charging and records it in the caster's Casting. While that state lasts the spell
 * follows its caster; the release switches it to Moving, fixes its flight distance and sets incd
 * on the spellbook entry. That flag blocks further presses of the spell until
 * update_spell_cooldowns clears it.
 */
#include "core/spell/casting.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/spell/bundle.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::spell {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::spell"};

// Content values are checked when the files are read and upgrades keep them in range: the
// fallback, a zero-length timer, is never taken.
engine::Timer once(float seconds) {
  return engine::Timer::from_seconds(seconds, engine::TimerMode::Once)
      .value_or(engine::Timer{engine::Duration{}, engine::TimerMode::Once});
}

}  // namespace

// A 0.5 s cast with a stat of 50 takes 0.25 s. From 80 upwards the cap holds, so the same cast
// takes at least about 0.1 s and never reaches zero.
float player_cast_seconds(float cast_time, uint32_t cast_time_stat) {
  return cast_time * (1.0f - std::min(engine::to_f32(cast_time_stat) / 100.0f, 0.8f));
}

// Both times are seconds of the same clock, so their difference is how long the spell was held:
// 0.25 s of a 0.5 s cast gives 0.5.
float release_factor(float elapsed, float started, const engine::Timer& cast_timer) {
  // Returning early avoids a division by zero.
  if (cast_timer.duration().is_zero()) return 1.0f;
  return std::min((elapsed - started) / cast_timer.duration().as_secs_f32(), 1.0f);
}

void player_spell_casting_event(
    engine::Commands commands, engine::EventReader<network::FromClient<player::Ability>> abilities,
    engine::Res<SpellDefinitions> definitions,
    engine::Query<engine::Entity, const player::Player&, common::Spellbook&, player::PlayerState&, const common::Stats&,
                  common::Mana&, engine::Without<player::Dead>>
        players,
    engine::EventWriter<CastSpellEvent> casts) {
  for (const auto& ability : abilities.read()) {
    // Value 0 is the press; value 1, the release, is handled by handle_release_ability.
    if (ability.event.value != 0) continue;
    // The scan looks for the player that belongs to the client and stops there. Dead players are
    // filtered out of the query, so their presses match nobody and have no effect.
    for (auto [entity, player, spellbook, state, stats, mana] : players) {
      if (player.value != ability.client_id) continue;
      const uint64_t slot = spellbook.get().selected;
      const common::Spell* entry = spellbook.get().selected_spell();
      if (!entry) {
        logger.warn("Player attempting to cast an out of bounds spell");
        break;
      }
      const SpellDefinition* definition = definitions->at(entry->id);
      if (!definition) {
        logger.warn("Spell definition not found for ID {}", entry->id);
        break;
      }
      const CalculatedSpell spell = definition->calculate_for_level(entry->lvl);
      // A refusal is silent: no mana is taken and no state changes. Mana equal to the cost is
      // enough.
      if (mana.get().current < spell.cost || entry->incd) break;
      // The check above keeps this subtraction from going below zero. Mana is paid at the press,
      // and releasing early gives none of it back.
      mana->current -= spell.cost;
      *state = player::PlayerState::Casting;
      commands.entity(entity).insert(common::CastingTimer{once(player_cast_seconds(spell.cast_time, stats.cast_time))});
      // The request names a slot, not a spell, so spawn_spells looks the slot up again and may
      // find the spellbook changed.
      casts.send(CastSpellEvent{entity, player.value, static_cast<std::size_t>(slot), SpellCasterType::Player});
      break;
    }
  }
}

void spawn_spells(engine::Commands commands, engine::Res<SpellDefinitions> definitions,
                  engine::Res<engine::Time<engine::Fixed>> time, engine::ResMut<NextSpellId> next_id,
                  engine::Query<engine::Entity, const engine::Transform&, const common::Angle&,
                                const common::Spellbook&, const map::MapMarker&, const common::Casting*>
                      casters,
                  engine::EventReader<CastSpellEvent> requests, engine::Res<map::MapMarkerDB> markers,
                  network::ServerEventWriter<SpellCastingEvent> clients,
                  engine::Query<engine::Entity, engine::With<Spell>> spells) {
  // The spells this pass gave each caster: its Casting is only inserted when the commands apply.
  std::vector<std::pair<engine::Entity, engine::Entity>> cast_now;
  for (const CastSpellEvent& request : requests.read()) {
    // The id is taken before the checks, so a skipped request uses one up. Ids stay unique but can
    // have gaps.
    const uint64_t id = ++next_id->value;
    auto caster = casters.get(request.caster);
    // A caster that no longer exists, or lacks one of the required components, is skipped without
    // a warning.
    if (!caster) continue;
    auto [entity, transform, angle, spellbook, marker, casting] = *caster;

    // The spellbook may have changed since the request (a reset in between).
    const common::Spell* entry = request.spell_index < spellbook.list.size() ? &spellbook.list[request.spell_index] : nullptr;
    const SpellDefinition* definition = entry ? definitions->at(entry->id) : nullptr;
    if (!definition) {
      logger.warn("Skipping cast of slot {} by entity {}: the spellbook no longer holds a spell there",
                  request.spell_index, entity);
      continue;
    }

    auto now = std::find_if(cast_now.begin(), cast_now.end(), [&](const auto& c) { return c.first == entity; });
    std::optional<engine::Entity> unreleased;
    if (now != cast_now.end()) {
      unreleased = now->second;
    } else if (casting) {
      unreleased = casting->value;
    }
    if (unreleased) {
      if (spells.contains(*unreleased)) {
        logger.info("Cleaning up existing casting spell {} for entity {}", *unreleased, entity);
        commands.entity(*unreleased).despawn_recursive();
      } else {
        logger.info("Casting spell {} already despawned, just removing component", *unreleased);
      }
      // Queued ahead of the insert further down, so that the caster ends up with the new Casting;
      // in the reverse order the removal would take the new one away.
      commands.entity(entity).remove<common::Casting>();
    }

    // Level and numbers come from the spellbook as it is now, not as it was at the press.
    const CalculatedSpell spell = definition->calculate_for_level(entry->lvl);
    // The entity's id is available at once, although the spawn waits for the commands to apply, so
    // it can be stored in Casting and cast_now straight away.
    const engine::Entity spell_entity =
        commands
            .spawn(SpellBundle::from_calculated(id, entity, request.caster_id, request.caster_type, transform,
                                                time->elapsed_secs(), angle.value, *definition, spell),
                   map::MapMarker{marker.value})
            .id();
    commands.entity(entity).insert(common::Casting{spell_entity});
    // Each caster keeps a single entry holding its latest spell. The iterator is still valid here
    // because the vector has not grown since the search.
    if (now != cast_now.end()) {
      now->second = spell_entity;
    } else {
      cast_now.emplace_back(entity, spell_entity);
    }
    network::send_event_in_map(marker.value, SpellCastingEvent{id, definition->id, engine::Vec2{0.0f, 0.0f}}, clients,
                               *markers);
  }
}

// The spells query writes Transform and Angle while the casters query reads them. With<Spell> on
// one and Without<Spell> on the other ensure that no entity is in both.
void update_casting_timers(
    engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
    engine::Query<engine::Entity, const SpellCaster&, const SpellState&, engine::Transform&, common::Angle&,
                  SpellCastTimer&, engine::With<Spell>, engine::Without<SpellInitialPosition>,
                  engine::Without<player::Player>>
        spells,
    engine::Query<const engine::Transform&, const common::Angle&, engine::Without<Spell>> casters) {
  for (auto [entity, caster, state, transform, angle, cast_timer] : spells) {
    // Only the charging ones: a spell that has hit something waits where it hit for its effects.
    if (state != SpellState::Charging) continue;
    auto found = casters.get(caster.entity);
    if (!found) {
      // Nobody is left to release it: it would stand charging where it was for the rest of the match.
      commands.entity(entity).despawn_recursive();
      logger.info("  🪄 Despawned the charging spell {} of a caster that is gone", entity);
      continue;
    }
    // This timer decides when a monster's spell is released. A player's charge is measured from
    // the started time instead.
    cast_timer->timer.tick(time->delta());
    auto [caster_transform, caster_angle] = *found;
    const float a = caster_angle.value;
    // The position is worked out afresh from the caster each step, so it follows movement and
    // turning without drift. A caster at (100, 50) with angle 0 puts the spell at (135, 50).
    transform->translation = {caster_transform.translation.x + 35.0f * std::cos(a),
                              caster_transform.translation.y + 35.0f * std::sin(a), 0.0f};
    angle->value = a;
  }
}

void handle_release_ability(
    engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
    engine::Query<engine::Entity, const Spell&, const SpellDefId&, const engine::Transform&, const SpellCaster&,
                  SpellRange&, const SpellCastTimer&, SpellState&, const SpellRadius&, const map::MapMarker&>
        spells,
    engine::EventReader<network::FromClient<player::Ability>> abilities,
    engine::Query<engine::Entity, const player::Player&> players,
    network::ServerEventWriter<SpellMovingEvent> clients, engine::Res<map::MapMarkerDB> markers,
    engine::Res<SpellDefinitions> definitions, engine::Query<common::Spellbook&> spellbooks) {
  // The players who let go this step, by entity: a player's spell is matched by its caster, never
  // by a number that a monster's id could equal.
  std::vector<engine::Entity> releasing;
  // Releases are gathered first because the events are read once, while the loop below has to test
  // every spell against them.
  for (const auto& ability : abilities.read()) {
    if (ability.event.value != 1) continue;
    for (auto [entity, player] : players) {
      if (player.value == ability.client_id) releasing.push_back(entity);
    }
  }

  for (auto [entity, spell, def_id, transform, caster, range, cast_timer, state, radius, marker] : spells) {
    // Spells already flying or waiting on a hit are passed over, so a second release cannot
    // restart them.
    if (state.get() != SpellState::Charging) continue;
    float factor = 0.0f;
    if (caster.ty == SpellCasterType::Player &&
        std::find(releasing.begin(), releasing.end(), caster.entity) != releasing.end()) {
      factor = release_factor(time->elapsed_secs(), cast_timer.started, cast_timer.timer);
    } else if (caster.ty == SpellCasterType::Monster && cast_timer.timer.finished()) {
      factor = 1.0f;
    } else {
      // Everything else goes on charging, including a player's spell held beyond its cast time,
      // whose factor stays capped at 1.
      continue;
    }
    // Half a charge on a range of 500 gives a flight of 250.
    range->current = factor * range.get().max;
    *state = SpellState::Moving;

    // SpellInitialPosition also takes the spell out of update_casting_timers, which excludes it,
    // so the caster no longer drags it along. The collider arrives only now; the bundle of a
    // charging spell has none.
    commands.entity(entity).insert(SpellInitialPosition{transform.translation}, released_spell_collider(radius.value));
    network::send_event_in_map(marker.value,
                               SpellMovingEvent{spell.value, def_id.value,
                                                engine::Vec2{transform.translation.x, transform.translation.y}},
                               clients, *markers);

    auto book = spellbooks.get(caster.entity);
    // Without a spellbook on the caster there is no cooldown to start, but the spell is already
    // flying.
    if (!book) continue;
    common::Spellbook& spellbook = book->get_mut();
    // Matched by spell id, not by the selected slot, because the selection may have moved on while
    // the spell was charging.
    auto cast = std::find_if(spellbook.list.begin(), spellbook.list.end(),
                             [&](const common::Spell& s) { return s.id == def_id.value; });
    const SpellDefinition* definition = definitions->at(def_id.value);
    if (cast == spellbook.list.end() || !definition) continue;
    // The cooldown runs from the release, not the press, and uses the entry's current level.
    cast->cd = once(definition->calculate_for_level(cast->lvl).cooldown);
    cast->incd = true;
  }
}

void update_spell_cooldowns(engine::Res<engine::Time<engine::Fixed>> time, engine::Query<common::Spellbook&> spellbooks) {
  for (engine::Mut<common::Spellbook> spellbook : spellbooks) {
    for (common::Spell& entry : spellbook->list) {
      if (!entry.incd) continue;
      // The entry becomes ready in the first step that reaches the full time: 0.4 s in steps of
      // 7.8125 ms ends on the 52nd, since 51 steps make only about 0.398 s.
      if (entry.cd.tick(time->delta()).finished()) {
        entry.cd.reset();
        entry.incd = false;
      }
    }
  }
}

}  // namespace mechanics_core::spell
