#pragma once
// Ground buffs: placed in a map by SpawnBuffEvent (the maps' buff points at each round start, and
// the buffs a dying player drops), and taken by the first living player who touches one.

#include "core/buff/components.hpp"
#include "core/buff/definition.hpp"
#include "core/buff/events.hpp"
#include "core/collisions/collider.hpp"
#include "core/collisions/event.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/replication.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::buff {

// The components of a ground buff, in this order; spawned with a MapMarker and its collider.
struct BuffBundle : engine::Bundle<Buff, BuffDefId, BuffName, engine::Transform, BuffRadius, BuffState, network::Replicated> {
  static BuffBundle create(uint64_t id, const BuffDefinition& definition, engine::Vec2 position);
};

// A ground buff's sensor: a circle of radius 10 on its own layer, meeting only living players.
inline collisions::Collider ground_buff_collider() {
  return {collisions::ColliderShape::Circle{10.0f}, collisions::layers::kPickup, collisions::layers::kPlayer, true};
}

// One ground buff per request whose definition exists (NextBuffId + 1 is its id); requests for
// unknown definitions are dropped without a word.
void handle_buff_spawns(engine::Commands commands, engine::EventReader<SpawnBuffEvent> requests,
                        engine::Res<BuffDefinitions> definitions, engine::ResMut<NextBuffId> next_id);

// A living player touching an available ground buff of its own map takes it: a new active buff,
// or the full duration again for one it already has. The first touch of a step wins; the ground
// buff goes, and the clients of the map hear of it.
void handle_buff_pickups(
    engine::Commands commands, engine::EventReader<collisions::CollisionEvent> collisions,
    engine::Query<engine::Entity, const player::Player&, const engine::Transform&, const common::Stats&,
                  const map::MapMarker&, ActiveBuffs*>
        players,
    engine::Query<engine::Entity, const Buff&, const BuffDefId&, BuffState&, const map::MapMarker&> buffs,
    engine::Res<BuffDefinitions> definitions, engine::Res<map::MapMarkerDB> markers,
    network::ServerEventWriter<BuffPickupEvent> clients);

}  // namespace mechanics_core::buff
