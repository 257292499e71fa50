#pragma once
// The collision stage's fixed-step systems: find every overlapping pair, push solid ones apart and
// keep boundary-bound colliders inside the map.

#include "core/collisions/collider.hpp"
#include "core/collisions/event.hpp"
#include "core/map/map.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"

#include <vector>

namespace mechanics_core::collisions {

// One collider as detection sees it this step: where it is, what it meets and the half size of its
// bounding box, kept side by side so that the pair loop reads memory in order.
struct Body {
  engine::Entity entity;
  const Collider* collider = nullptr;
  engine::Vec2 position;
  engine::Vec2 half_size;
  uint32_t layer = 0;
  uint32_t mask = 0;
};

// Tests every pair of colliders whose layers meet (a plain all-pairs loop in the query's order, A
// before B) and writes one CollisionEvent per overlap. Pairs whose bounding boxes are clearly apart
// skip the exact test, which could not find them overlapping. The list buffer is kept between
// steps, so a step allocates nothing once the world has stopped growing.
void detect_collisions(engine::Query<engine::Entity, const Collider&, const engine::Transform&> colliders,
                       engine::EventWriter<CollisionEvent> events, engine::Local<std::vector<Body>> bodies);

// Pushes the two colliders of every event apart (see resolve.hpp), each by its own event's normal
// and depth; sensors, vanished entities and pairs of static colliders are left alone.
void resolve_collisions(engine::EventReader<CollisionEvent> events,
                        engine::Query<const Collider&, engine::Transform&, const Static*> bodies);

// With exactly one map loaded, clamps every collider whose mask holds the boundary bit inside it.
void map_boundary_collisions(engine::Query<const map::Map&> maps, engine::Query<const Collider&, engine::Transform&> colliders);

}  // namespace mechanics_core::collisions
