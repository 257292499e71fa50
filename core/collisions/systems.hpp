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
// query of every collider (A before B, in spawn order), and writes one CollisionEvent per overlap.
// The broad phase (broad_phase.hpp) passes over the pairs that cannot overlap, two walls among them.
// It keeps the static colliders between steps: a step walks only the movers, and tells it the
// statics that changed, appeared or went since the previous one (or all of them again when removals
// went unseen because the step did not run for a while). The movers' list is kept too, so a step
// allocates nothing once the world has stopped changing.
struct Detection {
  std::vector<Body> movers;
  BroadPhase broad_phase;
  bool statics_known = false;
};
using MovingColliders =
    engine::Query<engine::Entity, const Collider&, const engine::Transform&, engine::Without<Static>>;
using StaticColliders = engine::Query<engine::Entity, const Collider&, const engine::Transform&, engine::With<Static>>;
using ChangedStaticColliders =
    engine::Query<engine::Entity, const Collider&, const engine::Transform&, engine::With<Static>,
                  engine::Or<engine::Changed<Collider>, engine::Changed<engine::Transform>, engine::Changed<Static>>>;
void detect_collisions(MovingColliders movers, StaticColliders statics, ChangedStaticColliders changed_statics,
                       engine::RemovedComponents<Static> unmarked, engine::RemovedComponents<Collider> lost_colliders,
                       engine::RemovedComponents<engine::Transform> lost_transforms, engine::SpawnOrder order,
                       engine::EventWriter<CollisionEvent> events, engine::Local<Detection> detection);

// Pushes the two colliders of every event apart (see resolve.hpp), each by its own event's normal
// and depth; sensors, vanished entities and pairs of static colliders are left alone.
void resolve_collisions(engine::EventReader<CollisionEvent> events,
                        engine::Query<const Collider&, engine::Transform&, const Static*> bodies);

// With exactly one map loaded, clamps every collider whose mask holds the boundary bit inside it.
void map_boundary_collisions(engine::Query<const map::Map&> maps, engine::Query<const Collider&, engine::Transform&> colliders);

}  // namespace mechanics_core::collisions
