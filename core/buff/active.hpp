#pragma once
// The buffs in effect on players: applied at the first step after the pickup, ticked, restoring
// pools once per whole second of the clock, reverted and announced when they run out; and all of
// a player's buffs cleared at once on death (dropped back on the ground) and at round start.

#include "core/buff/components.hpp"
#include "core/buff/definition.hpp"
#include "core/buff/events.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::buff {

// Applies, ticks and expires the buffs of every player; the regeneration of a dead player's buffs
// restores nothing (its buffs are dropped at death, but the step of the death may come first).
void process_active_buffs(
    engine::Commands commands, engine::Res<engine::Time<engine::Fixed>> time,
    engine::Query<engine::Entity, const player::Player&, ActiveBuffs&, common::Stats&, common::Health&, common::Mana&,
                  common::Stamina&, const map::MapMarker&, const player::Dead*>
        players,
    engine::Res<BuffDefinitions> definitions, engine::Res<map::MapMarkerDB> markers,
    network::ServerEventWriter<BuffExpiredEvent> clients);

// Per request: the applied buffs are reverted and announced as expired, then (with `drop`) every
// buff is placed back on the ground within 20 units of the player, and the list goes. The list is
// emptied at once, so a second request for the same player in the same pass reverts nothing; it
// is removed only if still empty when the commands apply, so a buff picked up meanwhile stays.
void handle_buff_cleanup(engine::Commands commands, engine::EventReader<CleanupBuffsEvent> requests,
                         engine::Query<const player::Player&, const engine::Transform&, const map::MapMarker&,
                                       ActiveBuffs*, common::Stats*>
                             players,
                         engine::Res<BuffDefinitions> definitions, engine::EventWriter<SpawnBuffEvent> drops,
                         engine::Res<map::MapMarkerDB> markers, network::ServerEventWriter<BuffExpiredEvent> clients);

// The pool a Regeneration effect restores.
common::Pool& pool_of(common::PoolKind kind, common::Health& health, common::Mana& mana, common::Stamina& stamina);

}  // namespace mechanics_core::buff
