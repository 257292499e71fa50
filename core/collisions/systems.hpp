#pragma once
// The collision stage's fixed-step systems: find every overlapping pair, push solid ones apart and
// keep boundary-bound colliders inside the map.

#include "core/collisions/broad_phase.hpp"
#include "core/collisions/collider.hpp"
#include "core/collisions/event.hpp"
#include "core/map/map.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

#include <vector>

namespace mechanics_core::collisions {

// Tests every pair of colliders whose layers meet, in the order of a plain all-pairs loop over the
// query (A before B), and writes one CollisionEvent per overlap. The broad phase (broad_phase.hpp)
// passes over the pairs that cannot overlap, two walls among them, and keeps the static colliders'
// grid between steps; the list buffer is kept too, so a step allocates nothing once the world has
// stopped changing.
struct Detection {
  std::vector<Body> bodies;
  BroadPhase broad_phase;
};
void detect_collisions(engine::Query<engine::Entity, const Collider&, const engine::Transform&, const Static*> colliders,
                       engine::EventWriter<CollisionEvent> events, engine::Local<Detection> detection);

// Pushes the two colliders of every event apart (see resolve.hpp), each by its own event's normal
// and depth; sensors, vanished entities and pairs of static colliders are left alone.
void resolve_collisions(engine::EventReader<CollisionEvent> events,
                        engine::Query<const Collider&, engine::Transform&, const Static*> bodies);

// With exactly one map loaded, clamps every collider whose mask holds the boundary bit inside it.
void map_boundary_collisions(engine::Query<const map::Map&> maps, engine::Query<const Collider&, engine::Transform&> colliders);

}  // namespace mechanics_core::collisions
