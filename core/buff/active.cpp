/*
 * Carries buffs held by players through to their end, by expiry or by cleanup. The step system
 * works on each entry in turn: it applies the effects once, advances the timer, restores pools
 * and, when the time is up, reverts and announces. The cleanup system ends a whole list on request
 * and can turn its entries into spawn requests for the ground. Both rely on `applied`, which tells
 * whether an entry has changed the player's Stats and so has something to take back. Stats and
 * lists change in place, while the emptied component goes later through commands.
 */
#include "core/buff/active.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/math/numeric.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::buff {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::buff"};

void log_stats(const char* when, const common::Stats& s) {
  logger.info("{}: physical_attack={}, physical_defense={}, magical_attack={}, magical_defense={}, speed={}", when,
              s.physical_attack, s.physical_defense, s.magical_attack, s.magical_defense, s.speed);
}

// Whether this step passed a whole second of the clock.
bool passes_whole_second(const engine::Time<engine::Fixed>& time) {
  // True when the fraction of the current second is smaller than one step. With a step of 0.25 s,
  // 3.0 gives 0.0 and passes, while 3.25 gives 0.25 and does not.
  const float elapsed = time.elapsed_secs();
  return elapsed - std::floor(elapsed) < time.delta_secs();
}

}  // namespace

common::Pool& pool_of(common::PoolKind kind, common::Health& health, common::Mana& mana, common::Stamina& stamina) {
  switch (kind) {
    case common::PoolKind::Health: return health;
    case common::PoolKind::Mana: return mana;
    // Stamina leaves the switch for the final return, so a reference comes back on every path.
    case common::PoolKind::Stamina: break;
  }
  return stamina;
}

void process_active_buffs(
    engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
    engine::Query<engine::Entity, const player::Player&, ActiveBuffs&, common::Stats&, common::Health&, common::Mana&,
                  common::Stamina&, const map::MapMarker&, const player::Dead*>
        players,
    engine::Res<BuffDefinitions> definitions, engine::Res<map::MapMarkerDB> markers,
    network::ServerEventWriter<BuffExpiredEvent> clients) {
  // Read once from the shared clock, so all players regenerate on the same step, whenever their
  // buffs were picked up.
  const bool whole_second = passes_whole_second(*time);
  // Indices into the current player's list, in ascending order; the vector is cleared and reused
  // for each player.
  std::vector<std::size_t> expired;
  for (auto [entity, player, active, stats, health, mana, stamina, marker, dead] : players) {
    std::vector<ActiveBuff>& list = active->value;
    expired.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
      ActiveBuff& buff = list[i];
      const BuffDefinition* definition = definitions->find(buff.def_id);
      if (!buff.applied) {
        if (!definition) {
          logger.error("Could not find buff definition for id {}", buff.def_id);
        } else {
          logger.info("Applying buff '{}' effects to player {}", definition->name, player.value);
          log_stats("Stats before", stats.get());
          for (const BuffEffect& effect : buff.effects) {
            logger.info("Processing effect: {}", engine::debug(effect.kind));
            // Percentage effects work on the value left by the effects before them, so the order
            // of the effects matters.
            effect.kind.apply_to_stats(*stats, false);
            logger.info("Applied {} effect: {}", definition->name, engine::debug(effect.kind));
          }
          log_stats("Stats after", stats.get());
          buff.applied = true;
        }
      }

      // Ticks even when the definition was not found, so an entry that could not be applied still
      // runs out and leaves the list.
      buff.duration_timer.tick(time->delta());

      for (const BuffEffect& effect : buff.effects) {
        const auto* regeneration = effect.kind.get_if<buff_effect_kind::Regeneration>();
        // Death stops only the regeneration here; effects are still applied, timed and reverted.
        if (!regeneration || !whole_second || dead) continue;
        common::Pool& pool = pool_of(regeneration->value, *health, *mana, *stamina);
        // Five percent of the maximum: 200 restores 10. This comes before the expiry check, so a
        // buff can still restore on its last step.
        pool.regenerate(engine::saturating_cast<uint32_t>(engine::to_f32(pool.max) * 0.05f));
      }

      if (!buff.duration_timer.finished()) continue;
      // An entry that was never applied has changed no stats, so there is nothing to revert, but
      // it is still removed and announced below.
      if (definition && buff.applied) {
        for (const BuffEffect& effect : buff.effects) {
          effect.kind.apply_to_stats(*stats, true);
          logger.info("Removed {} effect: {}", definition->name, engine::debug(effect.kind));
        }
      }
      expired.push_back(i);
      network::send_event_in_map(marker.value, BuffExpiredEvent{player.value, buff.def_id}, clients, *markers);
    }
    // Erasing from the back keeps the remaining indices valid: with 1 and 3 expired, removing 1
    // first would shift entry 3 to position 2.
    for (auto it = expired.rbegin(); it != expired.rend(); ++it) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    // Removed only if still empty when the commands apply: a buff picked up later in the step
    // keeps the list.
    if (list.empty()) {
      commands.entity(entity).remove_if<ActiveBuffs>([](const ActiveBuffs& held) { return held.value.empty(); });
    }
  }
}

void handle_buff_cleanup(engine::Commands commands, engine::EventReader<CleanupBuffsEvent> requests,
                         engine::Query<const player::Player&, const engine::Transform&, const map::MapMarker&,
                                       ActiveBuffs*, common::Stats*>
                             players,
                         engine::Res<BuffDefinitions> definitions, engine::EventWriter<SpawnBuffEvent> drops,
                         engine::Res<map::MapMarkerDB> markers, network::ServerEventWriter<BuffExpiredEvent> clients) {
  for (const CleanupBuffsEvent& request : requests.read()) {
    auto found = players.get(request.player);
    if (!found) continue;
    auto [player, transform, marker, active, stats] = *found;
    logger.info("🧹 Cleaning up buffs for player {} (drop: {})", player.value, request.drop);
    if (active && stats) {
      const std::vector<ActiveBuff>& list = active.get().value;
      for (const ActiveBuff& buff : list) {
        // A buff picked up but not yet applied has left the Stats alone; reverting it would take
        // away something never given.
        if (!buff.applied) continue;
        const BuffDefinition* definition = definitions->find(buff.def_id);
        if (!definition) continue;
        for (const BuffEffect& effect : buff.effects) {
          effect.kind.apply_to_stats(*stats, true);
          logger.info("  ↩️  Reverted {} effect", definition->name);
        }
      }
      for (const ActiveBuff& buff : list) {
        if (!buff.applied) continue;
        network::send_event_in_map(marker.value, BuffExpiredEvent{player.value, buff.def_id}, clients, *markers);
        logger.info("  📤 Sent expired event for buff def_id {}", buff.def_id);
      }
      if (request.drop) {
        // Unapplied buffs drop too. The request carries only the definition id, so the time
        // already used is forgotten and the next pickup starts with the full duration.
        for (const ActiveBuff& buff : list) {
          // Scales the random value to an offset around the player, separately on each axis: 0.75
          // gives 30 - 20 = 10.
          const float dx = engine::random::unit() * 40.0f - 20.0f;
          const float dy = engine::random::unit() * 40.0f - 20.0f;
          const engine::Vec3 at{transform.translation.x + dx, transform.translation.y + dy, transform.translation.z};
          drops.send(SpawnBuffEvent{marker.value, {at.x, at.y}, buff.def_id});
          logger.info("  📦 Dropping buff with def_id {} at position {}", buff.def_id, engine::debug(at));
        }
      }
    }
    // Emptied now, so that a second request in this pass finds nothing left to revert; removed
    // only if still empty when the commands apply, so that a buff picked up meanwhile stays.
    if (active) active->value.clear();
    commands.entity(request.player).remove_if<ActiveBuffs>([](const ActiveBuffs& held) { return held.value.empty(); });
    logger.info("  🧽 Removed ActiveBuffs component from player {}", player.value);
  }
}

}  // namespace mechanics_core::buff
