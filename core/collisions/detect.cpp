#include "core/collisions/detect.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace mechanics_core::collisions {

using engine::Vec2;

namespace {

CollisionInfo hit(Vec2 contact_point, Vec2 normal, float penetration) {
  return CollisionInfo{true, contact_point, normal, penetration};
}

// v divided by its length, or (1, 0) when v has no length.
Vec2 unit_direction(Vec2 v) {
  float length_squared = v.dot(v);
  if (length_squared > 0.0f) return v / std::sqrt(length_squared);
  return {1.0f, 0.0f};
}

Vec2 clamp_into_box(Vec2 p, Vec2 min, Vec2 max) { return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)}; }

// The point of a capsule's segment closest to p. The segment runs from the top end downwards.
Vec2 closest_on_segment(Vec2 centre, float half_length, Vec2 p) {
  Vec2 top{centre.x, centre.y + half_length};
  Vec2 d{0.0f, -2.0f * half_length};
  float dd = d.dot(d);
  float t = std::fabs(dd) < 1e-6f ? 0.5f : std::clamp((p - top).dot(d) / dd, 0.0f, 1.0f);
  return top + d * t;
}

// Two round shapes whose cores are the points c_a and c_b; the normal points from B towards A and
// the contact point lies on B's surface.
CollisionInfo round_pair(Vec2 c_a, float radius_a, Vec2 c_b, float radius_b) {
  Vec2 d = c_a - c_b;
  float reach = radius_a + radius_b;
  if (!(reach * reach > d.dot(d))) return {};
  Vec2 normal = unit_direction(d);
  return hit(c_b + normal * radius_b, normal, reach - std::sqrt(d.dot(d)));
}

// The closest points of two upright segments: where their height ranges overlap, both sit at the
// middle of the overlap; otherwise the facing ends. The choice does not depend on the order.
void closest_upright_points(Vec2 a, float half_a, Vec2 b, float half_b, Vec2& on_a, Vec2& on_b) {
  float a_low = a.y - half_a, a_high = a.y + half_a;
  float b_low = b.y - half_b, b_high = b.y + half_b;
  if (a_low > b_high) {
    on_a = {a.x, a_low};
    on_b = {b.x, b_high};
  } else if (b_low > a_high) {
    on_a = {a.x, a_high};
    on_b = {b.x, b_low};
  } else {
    float y = (std::max(a_low, b_low) + std::min(a_high, b_high)) * 0.5f;
    on_a = {a.x, y};
    on_b = {b.x, y};
  }
}

CollisionInfo rectangle_rectangle(Vec2 pa, Vec2 ha, Vec2 pb, Vec2 hb) {
  Vec2 overlap{(ha.x + hb.x) - std::fabs(pa.x - pb.x), (ha.y + hb.y) - std::fabs(pa.y - pb.y)};
  if (!(overlap.x > 0.0f && overlap.y > 0.0f)) return {};
  if (overlap.y <= overlap.x) {
    float sign = pb.y > pa.y ? -1.0f : 1.0f;
    return hit({pa.x, pa.y + sign * ha.y}, {0.0f, sign}, overlap.y);
  }
  float sign = pb.x > pa.x ? -1.0f : 1.0f;
  return hit({pa.x + sign * ha.x, pa.y}, {sign, 0.0f}, overlap.x);
}

// A circle against a box; the normal points from the box towards the circle.
CollisionInfo circle_box(Vec2 circle, float radius, Vec2 box, Vec2 half_extents) {
  Vec2 c = clamp_into_box(circle, box - half_extents, box + half_extents);
  Vec2 d = circle - c;
  if (!(radius * radius > d.dot(d))) return {};
  return hit(c, unit_direction(d), radius - std::sqrt(d.dot(d)));
}

bool is_nan(Vec2 v) { return std::isnan(v.x) || std::isnan(v.y); }

bool has_nan(const ColliderShape& s) {
  if (auto* c = s.get_if<shape::Capsule>()) return std::isnan(c->radius) || std::isnan(c->half_length);
  if (auto* r = s.get_if<shape::Rectangle>()) return is_nan(r->value);
  return std::isnan(s.get_if<shape::Circle>()->value);
}

}  // namespace

bool normal_points_from_a_to_b(const ColliderShape& a, const ColliderShape& b) {
  return (a.is<shape::Rectangle>() && b.is<shape::Capsule>()) || (a.is<shape::Capsule>() && b.is<shape::Rectangle>());
}

CollisionInfo detect_rectangle_capsule(Vec2 rect_centre, Vec2 half_extents, Vec2 capsule_centre, float radius,
                                       float half_length) {
  if (is_nan(rect_centre) || is_nan(half_extents) || is_nan(capsule_centre) || std::isnan(radius) ||
      std::isnan(half_length)) {
    return {};
  }
  const Vec2 min = rect_centre - half_extents;
  const Vec2 max = rect_centre + half_extents;
  const Vec2 top{capsule_centre.x, capsule_centre.y + half_length};
  const Vec2 bottom{capsule_centre.x, capsule_centre.y - half_length};
  const float r2 = radius * radius;
  auto inside = [&](Vec2 p) { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; };

  // Pushes out through the nearest of four exits, compared in the order left, right, bottom, top.
  auto out_through_nearest = [&](Vec2 contact, float left, float right, float down, float up) {
    float m = std::min({left, right, down, up});
    Vec2 normal = m == left ? Vec2{-1.0f, 0.0f} : m == right ? Vec2{1.0f, 0.0f} : m == down ? Vec2{0.0f, -1.0f} : Vec2{0.0f, 1.0f};
    return hit(contact, normal, radius + m);
  };

  // 1. An end inside the box.
  if (inside(top) || inside(bottom)) {
    Vec2 p = inside(top) ? top : bottom;
    return out_through_nearest(p, p.x - min.x, max.x - p.x, p.y - min.y, max.y - p.y);
  }

  // 2. The segment crosses the box from below its bottom edge to above its top edge. The capsule
  //    leaves sideways, or downwards or upwards by moving its far end past the box.
  if (capsule_centre.x >= min.x && capsule_centre.x <= max.x && bottom.y < min.y && top.y > max.y) {
    return out_through_nearest({capsule_centre.x, rect_centre.y}, capsule_centre.x - min.x, max.x - capsule_centre.x,
                               top.y - min.y, max.y - bottom.y);
  }

  // 3. A face near the segment, where the point of the segment closest to the box lies within the
  //    face's span: the depth and normal are the face's own. Measured to a corner instead, a capsule
  //    pressing on a wall's side just past its end would get a shallow, slanted push and slide along
  //    the wall while sinking into it.
  const bool beside = bottom.y <= max.y && top.y >= min.y;  // the segment's height meets the box's
  if (beside && (capsule_centre.x < min.x || capsule_centre.x > max.x)) {
    const bool right_side = capsule_centre.x > max.x;
    const float gap = right_side ? capsule_centre.x - max.x : min.x - capsule_centre.x;
    if (radius > gap) {
      const Vec2 contact{right_side ? max.x : min.x, std::clamp(capsule_centre.y, min.y, max.y)};
      return hit(contact, {right_side ? 1.0f : -1.0f, 0.0f}, radius - gap);
    }
    return {};
  }
  if (capsule_centre.x >= min.x && capsule_centre.x <= max.x && !beside) {
    const bool above = bottom.y > max.y;
    const float gap = above ? bottom.y - max.y : min.y - top.y;
    if (radius > gap) {
      return hit({capsule_centre.x, above ? max.y : min.y}, {0.0f, above ? 1.0f : -1.0f}, radius - gap);
    }
    return {};
  }

  // 4. Otherwise the box's nearest point is a corner, and the segment's nearest point one of its ends
  //    (the ends near the box measure to the same corner).
  for (Vec2 corner : {min, Vec2{max.x, min.y}, max, Vec2{min.x, max.y}}) {
    Vec2 d = closest_on_segment(capsule_centre, half_length, corner) - corner;
    if (r2 > d.dot(d)) return hit(corner, unit_direction(d), radius - std::sqrt(d.dot(d)));
  }

  return {};
}

CollisionInfo detect_collision(const ColliderShape& a, const ColliderShape& b, Vec2 pa, Vec2 pb) {
  if (is_nan(pa) || is_nan(pb) || has_nan(a) || has_nan(b)) return {};

  using shape::Capsule;
  using shape::Circle;
  using shape::Rectangle;
  return std::visit(
      [&](const auto& sa, const auto& sb) -> CollisionInfo {
        using A = std::decay_t<decltype(sa)>;
        using B = std::decay_t<decltype(sb)>;
        if constexpr (std::is_same_v<A, Rectangle> && std::is_same_v<B, Rectangle>) {
          return rectangle_rectangle(pa, sa.value, pb, sb.value);
        } else if constexpr (std::is_same_v<A, Circle> && std::is_same_v<B, Circle>) {
          return round_pair(pa, sa.value, pb, sb.value);
        } else if constexpr (std::is_same_v<A, Circle> && std::is_same_v<B, Rectangle>) {
          return circle_box(pa, sa.value, pb, sb.value);
        } else if constexpr (std::is_same_v<A, Rectangle> && std::is_same_v<B, Circle>) {
          CollisionInfo info = circle_box(pb, sb.value, pa, sa.value);
          if (info.normal) info.normal = -*info.normal;
          return info;
        } else if constexpr (std::is_same_v<A, Capsule> && std::is_same_v<B, Circle>) {
          Vec2 c = closest_on_segment(pa, sa.half_length, pb);
          Vec2 d = pb - c;
          float reach = sa.radius + sb.value;
          if (!(reach * reach > d.dot(d))) return {};
          Vec2 n = unit_direction(d);
          return hit(c + n * sa.radius, -n, reach - std::sqrt(d.dot(d)));
        } else if constexpr (std::is_same_v<A, Circle> && std::is_same_v<B, Capsule>) {
          return round_pair(pa, sa.value, closest_on_segment(pb, sb.half_length, pa), sb.radius);
        } else if constexpr (std::is_same_v<A, Capsule> && std::is_same_v<B, Capsule>) {
          Vec2 on_a, on_b;
          closest_upright_points(pa, sa.half_length, pb, sb.half_length, on_a, on_b);
          return round_pair(on_a, sa.radius, on_b, sb.radius);
        } else if constexpr (std::is_same_v<A, Rectangle> && std::is_same_v<B, Capsule>) {
          return detect_rectangle_capsule(pa, sa.value, pb, sb.radius, sb.half_length);
        } else {
          static_assert(std::is_same_v<A, Capsule> && std::is_same_v<B, Rectangle>);
          CollisionInfo info = detect_rectangle_capsule(pb, sb.value, pa, sa.radius, sa.half_length);
          if (info.normal) info.normal = -*info.normal;
          return info;
        }
      },
      a.variant(), b.variant());
}

}  // namespace mechanics_core::collisions
