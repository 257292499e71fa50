#include "core/monster/ai/sight.hpp"

#include <cmath>
#include <string>

#include "engine/math/float.hpp"

namespace mechanics_core::monster::ai {

namespace {

// The ray from `from` along the unit `dir`, limited to `dist`.
bool blocks(const Wall& wall, engine::Vec2 from, engine::Vec2 dir, float dist) {
  if (const auto* capsule = wall.shape.get_if<map::ObstacleShape::Capsule2d>()) {
    const float radius = capsule->value.radius;
    const engine::Vec2 o = from - wall.centre;
    const float p = o.dot(dir);
    const engine::Vec2 q = o - dir * p;
    const float s = radius * radius - q.length_squared();
    if (s < 0.0f || std::copysign(p * p, -p) < -s) return false;
    const float t = -p - engine::f32::sqrt(s);
    return t <= dist;
  }
  const auto& half = wall.shape.get_if<map::ObstacleShape::Rectangle>()->value;
  const engine::Vec2 lo = wall.centre - half;
  const engine::Vec2 hi = wall.centre + half;
  auto slab = [&](float origin, float d, float min, float max, float& t_near, float& t_far) {
    const float inv = 1.0f / d;
    const bool positive = !std::signbit(d);
    t_near = ((positive ? min : max) - origin) * inv;
    t_far = ((positive ? max : min) - origin) * inv;
  };
  float near_x = 0.0f, far_x = 0.0f, near_y = 0.0f, far_y = 0.0f;
  slab(from.x, dir.x, lo.x, hi.x, near_x, far_x);
  slab(from.y, dir.y, lo.y, hi.y, near_y, far_y);
  const float t_min = engine::max(engine::max(near_x, near_y), 0.0f);
  const float t_max = engine::min(engine::min(far_x, far_y), dist);
  return t_min <= t_max;
}

}  // namespace

bool clear_between(engine::Vec2 from, engine::Vec2 to, const std::vector<Wall>& walls) {
  const engine::Vec2 v = to - from;
  if (v.length_squared() <= 0.0f) return false;
  const float dist = v.length();
  const engine::Vec2 dir = v / dist;
  for (const Wall& wall : walls) {
    if (blocks(wall, from, dir, dist)) return false;
  }
  return true;
}

bool check_line_of_sight(engine::Vec2 from, engine::Vec2 to, const Obstacles& obstacles, std::string_view map) {
  std::vector<Wall> walls;
  for (auto [obstacle, transform, marker] : obstacles) {
    if (marker.value == map) walls.push_back({obstacle.shape, transform.translation.truncate()});
  }
  return clear_between(from, to, walls);
}

void WallsByMap::gather(const Obstacles& obstacles) {
  for (auto& [name, walls] : maps_) walls.clear();
  // Walls come map by map, so the map of the wall before is looked at first.
  std::size_t last = maps_.size();
  for (auto [obstacle, transform, marker] : obstacles) {
    if (last == maps_.size() || maps_[last].first != marker.value) {
      last = 0;
      while (last < maps_.size() && maps_[last].first != marker.value) ++last;
      if (last == maps_.size()) maps_.emplace_back(marker.value, std::vector<Wall>{});
    }
    maps_[last].second.push_back({obstacle.shape, transform.translation.truncate()});
  }
}

const std::vector<Wall>& WallsByMap::of(std::string_view map) const {
  for (const auto& [name, walls] : maps_) {
    if (name == map) return walls;
  }
  return none_;
}

}  // namespace mechanics_core::monster::ai
