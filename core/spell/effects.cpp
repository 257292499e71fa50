/*
 * Carries a spell hit from the collision to the end of its last effect. apply_spell_effects turns
 * the instant damage into one loss of health and appends the timed effects to the target's
 * TimedEffects, the list all three systems share. process_active_effects advances that list step
 * by step and sets `applied` on a stat change once it is in force; handle_spell_effect_cleanup
 * reads the same flag to take back only what is in force. Lists, health and stats are edited
 * directly while the removal of TimedEffects is queued, so that removal tests for emptiness again
 * when it applies.
 */
#include "core/spell/effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"

namespace mechanics_core::spell {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::spell"};

// A missing team on either side counts as hostile, so two entities without teams are not friendly.
// A caster with a team that hits itself is friendly and takes halved damage.
bool friendly(const player::PlayerTeam* a, const player::PlayerTeam* b) { return a && b && a->value == b->value; }

// The map name the hit's events go to: the target's, with ".tmx" appended when it lacks it.
std::string event_map(const std::string& name) {
  // The suffix is looked for anywhere in the name: "arena" becomes "arena.tmx", while "arena.tmx"
  // is returned as it is.
  return name.find(".tmx") == std::string::npos ? name + ".tmx" : name;
}

// The line logged when death or a round reset takes back a stat change, before the amount.
const char* revert_line(const common::Stat& stat, bool debuff) {
  // Rows are picked by stat.index(), so they must stay in the order of the alternatives of
  // common::Stat; column 0 is the buff and column 1 the debuff. The signs show the direction of
  // the revert, which is why the cast time row has them swapped.
  static constexpr const char* kLines[10][2] = {
      {"  ↘️  Reverted physical attack buff: -", "  ↗️  Reverted physical attack debuff: +"},
      {"  🛡️  Reverted physical defense buff: -", "  🛡️  Reverted physical defense debuff: +"},
      {"  🔮 Reverted magical attack buff: -", "  🔮 Reverted magical attack debuff: +"},
      {"  🛡️  Reverted magical defense buff: -", "  🛡️  Reverted magical defense debuff: +"},
      {"  ⏱️  Reverted cast time reduction: +", "  ⏱️  Reverted cast time increase: -"},
      {"  ⏳ Reverted cooldown reduction buff: -", "  ⏳ Reverted cooldown reduction debuff: +"},
      {"  💥 Reverted crit chance buff: -", "  💥 Reverted crit chance debuff: +"},
      {"  💨 Reverted evasion buff: -", "  💨 Reverted evasion debuff: +"},
      {"  ⚡ Reverted attack speed buff: -", "  ⚡ Reverted attack speed debuff: +"},
      {"  🏃 Reverted speed buff: -", "  🏃 Reverted speed debuff: +"},
  };
  return kLines[stat.index()][debuff ? 1 : 0];
}

// The stat change of a Debuff or Buff entry; null for the other kinds.
const common::Stat* stat_of(const SpellEffect& effect, bool& debuff) {
  // `debuff` is written only when a stat is returned; on null it keeps the caller's value. The
  // pointer refers into `effect` and lives no longer than that entry.
  if (const auto* d = effect.kind.get_if<effect_kind::Debuff>()) {
    debuff = true;
    return &d->value;
  }
  if (const auto* b = effect.kind.get_if<effect_kind::Buff>()) {
    debuff = false;
    return &b->value;
  }
  return nullptr;
}

}  // namespace

uint32_t magic_damage(uint32_t magical_attack, uint32_t amount, uint32_t magical_defense) {
  const float attack = engine::to_f32(magical_attack);
  const float total = engine::to_f32(engine::wrapping_add(magical_attack, amount));
  // The part that grows with attack reaches its cap of 0.5 at an attack of 62.5, so from 63 on
  // more attack raises only the total.
  const float penetration = std::min(attack * 0.008f, 0.5f) + 0.25f;
  // A magical defence of 0 or 1 makes the logarithm negative; the clamp to 0 then means no
  // reduction instead of a bonus to the damage.
  float defence = (1.0f - penetration) * 15.0f * std::max(std::log10(0.8f * engine::to_f32(magical_defense)), 0.0f);
  if (!std::isfinite(defence)) defence = 0.0f;  // log10(0) is -inf
  // The reduction climbs towards 1 without reaching it: a defence term of 40 would halve the hit.
  const float reduction = defence / (defence + 40.0f);
  const uint32_t damage = engine::saturating_cast<uint32_t>(std::ceil(std::max((1.0f - reduction) * total, 0.1f * total)));
  // Even attack 0 with amount 0 ends at 10 here.
  return std::max(damage, 10u);
}

void change_stat(common::Stats& stats, const common::Stat& stat, bool debuff, bool revert) {
  uint32_t& value = common::field_of(stats, stat);
  // A debuff of CastTime lengthens the cast: it adds, where every other debuff subtracts.
  bool subtracts = debuff != stat.is<common::stat::CastTime>();
  // Reverting flips the direction, so callers pass the same `debuff` both times: a CastTime debuff
  // of 5 adds 5 when applied and subtracts 5 when reverted.
  if (revert) subtracts = !subtracts;
  value = subtracts ? engine::saturating_sub(value, stat.amount()) : engine::saturating_add(value, stat.amount());
}

void apply_spell_effects(
    engine::Commands commands,
    engine::Query<engine::Entity, const Spell&, const SpellName&, const SpellCollision&, const SpellEffects&,
                  const SpellCaster&, const common::Angle&>
        spells,
    engine::Query<const common::Stats&, const player::PlayerTeam*> casters,
    engine::Query<engine::Entity, common::Health&, const engine::Transform&, const common::Stats&,
                  const map::MapMarker&, TimedEffects*, const player::PlayerTeam*>
        targets,
    engine::Res<map::MapMarkerDB> markers, network::ServerEventWriter<SpellCollisionEvent> clients) {
  for (auto [spell_entity, spell, name, collision, effects, caster, angle] : spells) {
    // Queued before the target is looked up, so a spell whose target is gone, or lacks a component
    // the query requires, is still despawned and does not come back in the next pass.
    commands.entity(spell_entity).despawn_recursive();
    auto target = targets.get(collision.target);
    if (!target) continue;
    auto [target_entity, health, transform, stats, marker, timed, target_team] = *target;
    const std::string map = event_map(marker.value);

    uint32_t magical_attack = 0;
    bool is_friendly = false;
    // A caster that no longer exists does not cancel the hit: attack stays 0, the hit is not
    // friendly, and the spell's own amounts still count.
    if (auto found = casters.get(caster.entity)) {
      auto [caster_stats, caster_team] = *found;
      magical_attack = caster_stats.magical_attack;
      is_friendly = friendly(caster_team, target_team);
    }

    uint32_t amount = 0;
    bool deals_damage = false;
    std::vector<SpellEffect> copies;
    for (const SpellEffect& effect : effects.value) {
      const auto* damage = effect.kind.get_if<effect_kind::Damage>();
      // This `timed` is the effect's own spec and hides the outer `timed`, the target's
      // TimedEffects, until the end of the loop body.
      const auto* timed = effect.ty.get_if<effect_type::Timed>();
      if (!timed) {
        if (damage) {
          // Instant damage is summed before the formula runs, so rounding and the minimum of 10
          // apply once per hit: effects of 20 and 30 are mitigated as a single amount of 50.
          amount = engine::wrapping_add(amount, damage->value);
          deals_damage = true;
        }
        continue;
      }
      SpellEffect copy = effect;
      auto* copied_damage = copy.kind.get_if<effect_kind::Damage>();
      if (copied_damage && is_friendly) {
        // Both numbers are halved on the copy, as the spell's effects are const here.
        // process_active_effects takes `value` off the health at each tick, so that is the one
        // that weakens the effect; a tick of 5 becomes 2.
        copied_damage->value /= 2;
        if (copy.value) *copy.value /= 2;
        logger.info("Adjusted timed damage effect for friendly fire: halved damage");
      }
      if (copied_damage && copy.value) {
        logger.info("Added timed damage effect: {} total, {} per tick, every {}s for {}s{}", copied_damage->value,
                    *copy.value, timed->value.interval, timed->value.duration,
                    is_friendly ? " (friendly fire - halved)" : "");
      } else {
        logger.info("Added timed effect: {}", engine::debug(copy.kind));
      }
      copies.push_back(std::move(copy));
    }

    const engine::Vec2 position{transform.translation.x, transform.translation.y};
    if (deals_damage) {
      const uint32_t damage = magic_damage(magical_attack, amount, stats.magical_defense);
      // Friendly fire is halved after the minimum, so a friendly hit can fall below 10: 64 becomes
      // 32, and 10 becomes 5.
      const uint32_t dealt = is_friendly ? damage / 2 : damage;
      health->current = engine::saturating_sub(health.get().current, dealt);
      logger.info("Applied aggregated instant magic damage: {} base → {} calculated → {} final{}", amount, damage, dealt,
                  is_friendly ? " (friendly fire)" : "");
      // The event carries the health loss after mitigation and halving, while its Damage kind
      // holds the summed amount from before the formula.
      network::send_event_in_map(map,
                                 SpellCollisionEvent{spell.value, name.value, position, angle.value, dealt,
                                                     effect_kind::Damage{amount}},
                                 clients, *markers);
    }
    // Every effect that is not damage, instant or timed, is announced with a damage of 0. Timed
    // damage sends no event from this function.
    for (const SpellEffect& effect : effects.value) {
      if (effect.kind.is<effect_kind::Damage>()) continue;
      network::send_event_in_map(map, SpellCollisionEvent{spell.value, name.value, position, angle.value, 0, effect.kind},
                                 clients, *markers);
    }

    if (copies.empty()) continue;
    if (timed) {
      auto& list = timed->value;
      // New entries go behind the running ones without a check for duplicates, so repeated hits by
      // the same spell stack and each copy keeps its own clocks.
      list.insert(list.end(), std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
    } else {
      // Several hits of this pass on a target without a list all land in the one new list.
      commands.entity(target_entity).modify_or_insert<TimedEffects>([copies = std::move(copies)](TimedEffects& list) {
        list.value.insert(list.value.end(), copies.begin(), copies.end());
      });
    }
  }
}

void process_active_effects(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                            engine::Query<engine::Entity, TimedEffects&, common::Health&, common::Stats&,
                                          const common::LastAttacker*>
                                affected) {
  const engine::Duration delta = time->delta();
  std::vector<std::size_t> finished;
  for (auto [entity, effects, health, stats, last_attacker] : affected) {
    std::vector<SpellEffect>& list = effects->value;
    // One vector of indexes serves all entities to save allocations; it has to be emptied for
    // each, or indexes of the previous list would be erased from this one.
    finished.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
      SpellEffect& effect = list[i];
      if (effect.kind.is<effect_kind::Damage>()) {
        if (!effect.timer || !effect.value) continue;
        // Without a tick clock the whole damage lands at once and the effect ends.
        bool tick = true;
        bool over = true;
        if (effect.interval) {
          // Both clocks advance before either is read, so a tick that falls on the effect's last
          // step still lands before the effect is dropped. `tick` is a flag, so one step deals at
          // most one tick per effect.
          effect.timer->tick(delta);
          effect.interval->tick(delta);
          tick = effect.interval->just_finished();
          over = effect.timer->finished();
        }
        if (tick) {
          const uint32_t before = health.get().current;
          health->current = engine::saturating_sub(before, *effect.value);
          logger.info("Applied DoT tick: {} damage", *effect.value);
          // Only the tick that takes health from above 0 to 0 gets here; further damage effects in
          // the same step find `before` at 0. An existing last attacker is kept.
          if (before != 0 && health.get().current == 0 && !last_attacker) {
            commands.entity(entity).insert(common::LastAttacker{engine::Entity::null()});
          }
        }
        if (over) {
          finished.push_back(i);
          logger.info("Damage over time effect finished");
        }
      } else if (effect.kind.is<effect_kind::Debuff>() || effect.kind.is<effect_kind::Buff>()) {
        if (!effect.timer) continue;
        bool debuff = false;
        // stat_of cannot return null here, since the enclosing branch admits only debuffs and
        // buffs.
        const common::Stat& stat = *stat_of(effect, debuff);
        effect.timer->tick(delta);
        // The flag limits the change to the first step in which the effect is seen. That step
        // already counts towards the duration, so an effect no longer than one step is applied and
        // reverted in the same pass.
        if (!effect.applied) {
          if (debuff) logger.info("Applying debuff...");
          change_stat(*stats, stat, debuff, false);
          effect.applied = true;
          logger.info("Applied {} stat {}", debuff ? "debuff" : "buff", engine::debug(stat));
        }
        if (effect.timer->finished() && effect.applied) {
          change_stat(*stats, stat, debuff, true);
          finished.push_back(i);
          logger.info("{} effect finished, removed: {}", debuff ? "Debuff" : "Buff", engine::debug(stat));
        }
      } else if (const auto* regeneration = effect.kind.get_if<effect_kind::Regeneration>()) {
        logger.info("Player has active regeneration effect");
        if (!effect.timer) continue;
        // Without a tick clock the one tick comes at once and the effect ends.
        bool tick = true;
        bool over = true;
        // The clocks run as for timed damage: both advance, then the tick is handled, then the
        // end.
        if (effect.interval) {
          effect.timer->tick(delta);
          effect.interval->tick(delta);
          tick = effect.interval->just_finished();
          over = effect.timer->finished();
        }
        if (tick && regeneration->value == common::PoolKind::Health) {
          health->regenerate(100);
          logger.info("Applied health regeneration: {}", 100);
        }
        if (over) {
          finished.push_back(i);
          logger.info("Regeneration effect finished");
        }
      } else {
        if (!effect.timer) continue;
        // A control effect changes no health or stats here; its entry simply stays in the list
        // until the timer runs out.
        if (effect.timer->tick(delta).finished()) {
          finished.push_back(i);
          logger.info("Control effect finished");
        }
      }
    }
    // Indexes were collected in ascending order and are erased from the back, so earlier ones stay
    // valid. With {1, 3}, erasing 1 first would move entry 3 to position 2.
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    if (list.empty()) {
      // The emptiness is tested on the component as it is when the command applies, since a hit
      // queued earlier may have added effects by then.
      commands.entity(entity).remove_if<TimedEffects>([](const TimedEffects& held) { return held.value.empty(); });
    }
  }
}

void handle_spell_effect_cleanup(
    engine::Commands commands, engine::EventReader<CleanupPlayerEffectsEvent> requests,
    engine::Query<const player::Player&, TimedEffects*, common::Stats*, const common::Casting*> players,
    engine::Query<engine::Entity, engine::With<Spell>, engine::Without<SpellInitialPosition>> unreleased) {
  for (const CleanupPlayerEffectsEvent& request : requests.read()) {
    auto found = players.get(request.player);
    if (!found) {
      logger.warn("Failed to find player entity for spell cleanup: {}", engine::debug(request.player));
      continue;
    }
    auto [player, timed, stats, casting] = *found;
    logger.info("🧹 Cleaning up spell effects for player {} (reason: {})", player.value, engine::debug(request.reason));
    if (timed && stats) {
      for (const SpellEffect& effect : timed.get().value) {
        bool debuff = false;
        const common::Stat* stat = stat_of(effect, debuff);
        // Entries whose change was never put in force have nothing to take back; reverting them
        // would shift the stat by an amount it never received.
        if (!stat || !effect.applied) continue;
        change_stat(*stats, *stat, debuff, true);
        logger.info("{}{}", revert_line(*stat, debuff), stat->amount());
      }
    }
    // Emptied now, so that a second request in this pass takes nothing back again; removed only if
    // still empty when the commands apply, so that a hit landing meanwhile keeps its effects.
    if (timed) timed->value.clear();
    // `unreleased` matches only spells without a SpellInitialPosition, so a spell already in
    // flight carries on although its caster is cleaned up.
    if (casting && unreleased.contains(casting->value)) {
      commands.entity(casting->value).despawn_recursive();
      logger.info("  🪄 Despawned active spell for player {}", player.value);
    }
    commands.entity(request.player)
        .remove<SpellEffects>()
        .remove_if<TimedEffects>([](const TimedEffects& held) { return held.value.empty(); })
        .remove<common::Casting>();
    logger.info("  🧽 Removed spell components from player {}", player.value);
  }
}

}  // namespace mechanics_core::spell
