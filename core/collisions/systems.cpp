#include "core/collisions/systems.hpp"

#include "core/collisions/detect.hpp"
#include "core/collisions/resolve.hpp"

#include <cmath>

namespace mechanics_core::collisions {

using engine::Vec2;

void detect_collisions(engine::Query<engine::Entity, const Collider&, const engine::Transform&, const Static*> colliders,
                       engine::EventWriter<CollisionEvent> events, engine::Local<Detection> detection) {
  std::vector<Body>& list = detection->bodies;
  list.clear();
  for (auto [entity, collider, transform, fixed] : colliders) {
    list.push_back({entity, &collider, {transform.translation.x, transform.translation.y}, half_size(collider.shape),
                    collider.layer, collider.mask, fixed != nullptr});
  }
  for (const auto& [i, j] : detection->broad_phase.candidates(list)) {
    const Body& a = list[i];
    const Body& b = list[j];
    CollisionInfo hit = detect_collision(a.collider->shape, b.collider->shape, a.position, b.position);
    if (hit.colliding) events.send({a.entity, b.entity, *hit.contact_point, *hit.normal, hit.penetration});
  }
}

void resolve_collisions(engine::EventReader<CollisionEvent> events,
                        engine::Query<const Collider&, engine::Transform&, const Static*> bodies) {
  for (const CollisionEvent& event : events.read()) {
    auto a = bodies.get(event.entity_a);
    auto b = bodies.get(event.entity_b);
    if (!a || !b) continue;
    auto& [collider_a, transform_a, static_a] = *a;
    auto& [collider_b, transform_b, static_b] = *b;
    auto moves = separate(collider_a, static_a != nullptr, collider_b, static_b != nullptr, event.normal, event.penetration);
    if (!moves) continue;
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
  auto only = maps.single();
  if (!only) return;
  const map::Map& map = *only;
  for (auto [collider, transform] : colliders) {
    if ((collider.mask & layers::kBoundary) == 0) continue;
    Vec2 p = clamp_into_map(map, collider.shape, {transform->translation.x, transform->translation.y});
    transform->translation.x = p.x;
    transform->translation.y = p.y;
  }
}

}  // namespace mechanics_core::collisions
