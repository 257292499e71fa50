#pragma once
// Player death. `health_status` finds the living players brought to 0 health by an attacker, marks
// them Dead and announces the kill (KillEvent here, PlayerKillEvent to every client);
// `handle_player_death` turns each new corpse over: its items are dropped, its spell effects and
// buffs cleaned up, its collider swapped for the dead player's and its respawn timer started.

#include "core/buff/events.hpp"
#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/item/events.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/spell/events.hpp"
#include "core/state/settings.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::player {

// Every living player is examined every step (regeneration writes the pools of all of them each
// step anyway); one at 0 health without a LastAttacker is not dead.
void health_status(engine::Commands commands,
                   engine::Query<engine::Entity, const common::Health&, const common::LastAttacker&,
                                 const engine::Transform&, const common::Angle&, const PlayerName&,
                                 engine::With<Player>, engine::Without<Dead>>
                       living,
                   engine::Query<const PlayerName&, engine::With<Player>> names,
                   engine::EventWriter<common::KillEvent> kills,
                   network::ServerEventWriter<common::PlayerKillEvent> clients);

void handle_player_death(engine::Commands commands,
                         engine::Query<engine::Entity, const Player&, const common::Inventory&,
                                       const engine::Transform&, engine::With<Dead>, engine::Without<RespawnTimer>>
                             dying,
                         engine::Res<state::GameSettings> settings, engine::EventWriter<item::DropItemsEvent> drops,
                         engine::EventWriter<spell::CleanupPlayerEffectsEvent> effects,
                         engine::EventWriter<buff::CleanupBuffsEvent> buffs);

}  // namespace mechanics_core::player
