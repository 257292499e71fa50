/*
 * Takes a player from 0 health to a corpse waiting for its respawn, in two systems that pass the
 * player on through marker components. The first picks players without Dead and inserts it; the
 * second picks those with Dead but no RespawnTimer and inserts that timer. Each insert removes the
 * player from the inserting system's own query, so one death is announced and cleaned up once,
 * provided the queued commands are applied before that system runs again.
 */
#include "core/player/death.hpp"

#include <string>

#include "core/player/colliders.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::player {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::player"};

}  // namespace

void health_status(engine::Commands commands,
                   engine::Query<engine::Entity, const common::Health&, const common::LastAttacker&,
                                 const engine::Transform&, const common::Angle&, const PlayerName&,
                                 engine::With<Player>, engine::Without<Dead>>
                       living,
                   engine::Query<const PlayerName&, engine::With<Player>> names,
                   engine::EventWriter<common::KillEvent> kills,
                   network::ServerEventWriter<common::PlayerKillEvent> clients) {
  for (auto [entity, health, attacker, transform, angle, name] : living) {
    if (health.current != 0) continue;
    commands.entity(entity).insert(Dead{});
    logger.info("Sending kill event for player");
    kills.send(common::KillEvent{attacker.value, entity});
    // The names query matches players only, so an attacker that is not a player, or whose entity
    // is gone, gives an empty result and the clients read "Unknown". KillEvent still carries the
    // attacker's entity as it was recorded.
    const auto killer = names.get(attacker.value);
    clients.broadcast(common::PlayerKillEvent{killer ? killer->value : std::string("Unknown"), name.value, transform,
                                              angle});
  }
}

void handle_player_death(engine::Commands commands,
                         engine::Query<engine::Entity, const Player&, const common::Inventory&,
                                       const engine::Transform&, engine::With<Dead>, engine::Without<RespawnTimer>>
                             dying,
                         engine::Res<state::GameSettings> settings, engine::EventWriter<item::DropItemsEvent> drops,
                         engine::EventWriter<spell::CleanupPlayerEffectsEvent> effects,
                         engine::EventWriter<buff::CleanupBuffsEvent> buffs) {
  const float delay = settings->respawn_delay;
  for (auto [entity, player, inventory, transform] : dying) {
    logger.info("Player {} Died. Dropping items and removing collidershape", player.value);
    drops.send(item::DropItemsEvent{inventory.items, inventory.balance, entity, transform.translation});
    effects.send(spell::CleanupPlayerEffectsEvent{entity, spell::CleanupReason::Death});
    buffs.send(buff::CleanupBuffsEvent{entity, true});
    // If the configured delay cannot be made into a timer, a default one takes its place. The
    // corpse needs a RespawnTimer in any case: without it, it would match this query again and
    // drop its items every step.
    const engine::Timer timer =
        engine::Timer::from_seconds(delay, engine::TimerMode::Once).value_or(engine::Timer());
    commands.entity(entity).insert(dead_player_collider(), RespawnTimer{timer});
    logger.info("Player died - starting {} second respawn timer", delay);
  }
}

}  // namespace mechanics_core::player
