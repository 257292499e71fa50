/*
 * Finds overlapping colliders, pushes them apart and holds them inside the map. detect_collisions
 * keeps the broad phase in step with the static colliders, rebuilds the list of movers and writes
 * an event for each overlap. resolve_collisions reads those events and shifts the transforms by
 * what separate returns. map_boundary_collisions uses no events and clamps positions directly.
 */
#include "core/collisions/systems.hpp"

#include "core/collisions/detect.hpp"
#include "core/collisions/resolve.hpp"

#include <cmath>

namespace mechanics_core::collisions {

using engine::Vec2;

namespace {

// The body points at the collider instead of copying it, while position and half size are values
// taken at this moment; a later change shows up there only when the body is built again.
Body body_of(engine::Entity entity, const Collider& collider, const engine::Transform& transform, bool fixed,
             engine::SpawnOrder order) {
  return {entity,         &collider,      {transform.translation.x, transform.translation.y},
          half_size(collider.shape), collider.layer, collider.mask, fixed, order.of(entity)};
}

}  // namespace

void detect_collisions(MovingColliders movers, StaticColliders statics, ChangedStaticColliders changed_statics,
                       engine::RemovedComponents<Static> unmarked, engine::RemovedComponents<Collider> lost_colliders,
                       engine::RemovedComponents<engine::Transform> lost_transforms, engine::SpawnOrder order,
                       engine::EventWriter<CollisionEvent> events, engine::Local<Detection> detection) {
  // The statics: every one again the first time and when removals were dropped unread, else only
  // those that went (a despawn, or a lost collider, transform or Static) and those that changed or
  // appeared since the previous step.
  if (!detection->statics_known || unmarked.missed() || lost_colliders.missed() || lost_transforms.missed()) {
    // The full rebuild below already reflects these removals, so the unread ones are discarded
    // rather than applied to the fresh statics in the next step.
    unmarked.clear();
    lost_colliders.clear();
    lost_transforms.clear();
    detection->broad_phase.clear_statics();
    for (auto [entity, collider, transform] : statics) detection->broad_phase.place_static(body_of(entity, collider, transform, true, order));
    detection->statics_known = true;
  } else {
    for (engine::Entity entity : unmarked.read()) detection->broad_phase.remove_static(entity);
    for (engine::Entity entity : lost_colliders.read()) detection->broad_phase.remove_static(entity);
    for (engine::Entity entity : lost_transforms.read()) detection->broad_phase.remove_static(entity);
    // Placing comes after removing: an entity that lost Static and regained it since the last step
    // is in both lists, and the other order would drop it from the broad phase.
    for (auto [entity, collider, transform] : changed_statics) {
      detection->broad_phase.place_static(body_of(entity, collider, transform, true, order));
    }
  }

  std::vector<Body>& list = detection->movers;
  list.clear();
  for (auto [entity, collider, transform] : movers) list.push_back(body_of(entity, collider, transform, false, order));
  for (const auto& [a, b] : detection->broad_phase.candidates(list)) {
    CollisionInfo hit = detect_collision(a->collider->shape, b->collider->shape, a->position, b->position);
    // Contact point and normal are optional and are read only once the exact test reports an
    // overlap; a candidate pair by itself proves nothing.
    if (hit.colliding) events.send({a->entity, b->entity, *hit.contact_point, *hit.normal, hit.penetration});
  }
}

void resolve_collisions(engine::EventReader<CollisionEvent> events,
                        engine::Query<const Collider&, engine::Transform&, const Static*> bodies) {
  for (const CollisionEvent& event : events.read()) {
    auto a = bodies.get(event.entity_a);
    auto b = bodies.get(event.entity_b);
    // An entity may have been despawned, or have lost its collider or transform, after the event
    // was written.
    if (!a || !b) continue;
    auto& [collider_a, transform_a, static_a] = *a;
    auto& [collider_b, transform_b, static_b] = *b;
    // Depth and normal date from detection and are not measured again between events, so pushes
    // add up: a body with two events worth 2 and 3 along x moves by 5.
    auto moves = separate(collider_a, static_a != nullptr, collider_b, static_b != nullptr, event.normal, event.penetration);
    if (!moves) continue;
    // A static side has a zero move anyway; skipping it also avoids a write to a transform whose
    // changes detect_collisions watches.
    if (!static_a) {
      transform_a->translation.x += moves->a.x;
      transform_a->translation.y += moves->a.y;
    }
    if (!static_b) {
      transform_b->translation.x += moves->b.x;
      transform_b->translation.y += moves->b.y;
    }
  }
}

void map_boundary_collisions(engine::Query<const map::Map&> maps, engine::Query<const Collider&, engine::Transform&> colliders) {
  // With no map or several there is no single area to clamp to, so positions stay untouched.
  auto only = maps.single();
  if (!only) return;
  const map::Map& map = *only;
  for (auto [collider, transform] : colliders) {
    // The mask alone decides here. The query does not filter on Static, so a static collider with
    // this bit is clamped as well.
    if ((collider.mask & layers::kBoundary) == 0) continue;
    Vec2 p = clamp_into_map(map, collider.shape, {transform->translation.x, transform->translation.y});
    transform->translation.x = p.x;
    transform->translation.y = p.y;
  }
}

}  // namespace mechanics_core::collisions
