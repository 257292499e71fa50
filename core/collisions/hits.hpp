#pragma once
// Melee hits: a swing's sensor entity that touches something with health deals its damage (less
// half the target's physical defence, at least 1, halved again between team mates), marks itself
// the target's last attacker and tells the clients of its map. It disappears at its first contact
// with anything but its own attacker.

#include <cstdint>

#include "core/collisions/event.hpp"
#include "core/common/combat.hpp"
#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/spell/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::collisions {

// The damage of one allowed hit: base = damage − ⌊defence / 2⌋ (at least 1); halved (rounding
// down) between team mates.
uint32_t melee_damage(uint32_t damage, uint32_t physical_defense, bool friendly);

void melee_attack_collisions(
    engine::Commands commands,
    engine::Query<engine::Entity, const common::MeleeAttack&, const engine::Transform&, const map::MapMarker&> hits,
    engine::EventReader<CollisionEvent> events, network::ServerEventWriter<spell::MeleeCollisionEvent> clients,
    engine::Query<engine::Entity, common::Health&, const common::Stats&, const player::Player*,
                  const monster::Monster*, const player::PlayerTeam*>
        targets,
    engine::Res<map::MapMarkerDB> markers);

}  // namespace mechanics_core::collisions
