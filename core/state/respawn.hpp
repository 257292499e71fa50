#pragma once
// Respawning: a dead player (Dead and a RespawnTimer, given by death) comes back when its timer
// ends, in any match or round phase, at a spawn point of its team with full pools; meanwhile its
// own client gets the seconds left about ten times a second.

#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/map/map.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/state/events.hpp"
#include "core/state/settings.hpp"
#include "core/state/timers.hpp"
#include "core/team/teams.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::state {

// Each fixed step: ticks every respawn timer; a finished one restores its player (Idle, full pools,
// an emptied inventory that keeps its coins, a spawn point of its team, the living collider).
void handle_respawn_timers(engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
                           std::optional<engine::Res<team::Teams>> teams, engine::Query<const map::Map&> maps,
                           engine::Res<GameSettings> settings,
                           engine::Query<engine::Entity, const player::Player&, player::RespawnTimer&,
                                         player::PlayerState&, common::Health&, common::Mana&, common::Stamina&,
                                         engine::Transform&, common::Inventory&>
                               dead);

// Each fixed step: when the broadcast period ended in its last tick, sends each dead player's client
// (and no other) the seconds left.
void send_respawn_timer_updates(engine::Res<NetworkUpdateTimer> period,
                                engine::Query<const player::Player&, const player::RespawnTimer&> dead,
                                network::ServerEventWriter<RespawnTimerUpdate> countdowns);

}  // namespace mechanics_core::state
