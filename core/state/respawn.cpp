/*
 * Counts down each dead player's RespawnTimer and, in the step it ends, puts the player back into
 * play, while a second system reports the seconds left to that player's client. The two share the
 * RespawnTimer component: once the first has removed it, the player drops out of both queries and
 * the countdown messages stop.
 */
#include "core/state/respawn.hpp"

#include "core/state/round_reset.hpp"
#include "core/state/spawn_points.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::state {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::state"};

}  // namespace

void handle_respawn_timers(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                           std::optional<engine::Res<team::Teams>> teams, engine::Query<const map::Map&> maps,
                           engine::Res<GameSettings> settings,
                           engine::Query<engine::Entity, const player::Player&, player::RespawnTimer&,
                                         player::PlayerState&, common::Health&, common::Mana&, common::Stamina&,
                                         engine::Transform&, common::Inventory&>
                               dead) {
  for (auto [entity, player, respawn, state, health, mana, stamina, transform, inventory] : dead) {
    if (!respawn->value.tick(time->delta()).just_finished()) continue;
    logger.info("Respawning player {} after {} seconds", player.value, settings->respawn_delay);
    *state = player::PlayerState::Idle;
    health->refill();
    mana->refill();
    stamina->refill();
    inventory->items.clear();
    spawn_player_at_team_spawn(player.value, *transform, teams ? teams->get() : team::Teams::none(), maps);
    // Without Dead the player counts again in queries that filter on it, such as TreasureCarriers;
    // without RespawnTimer this loop no longer visits the entity.
    commands.entity(entity).remove<player::Dead>().insert(living_player_collider()).remove<player::RespawnTimer>();
    logger.info("Player {} respawned", player.value);
  }
}

void send_respawn_timer_updates(engine::Res<NetworkUpdateTimer> period,
                                engine::Query<const player::Player&, const player::RespawnTimer&> dead,
                                network::ServerEventWriter<RespawnTimerUpdate> countdowns) {
  // The timer is only read here, not ticked, so a second run before its next tick would send the
  // countdown twice.
  if (!period->timer.just_finished()) return;
  for (auto [player, respawn] : dead) countdowns.send_to(player.value, RespawnTimerUpdate{respawn.value.remaining_secs()});
}

}  // namespace mechanics_core::state
