/*
 * Turns shapes into plain triangles for the frame's shape buffer. Each shape builds an outline
 * around the local origin or from the points given, then fills it as a fan, or strokes it as a
 * closed ring or an open path when it is hollow or a line. All three end in emit, which applies
 * the painter's transform and records colour and depth. Closed outlines are put in
 * counter-clockwise order first, so that perp of an edge points inward. The buffers are emptied in
 * First, so a shape has to be painted again to stay visible.
 */
#include "engine/render/painter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/math/float.hpp"

namespace engine::render {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Segments for a curve of `radius` world units over `sweep` radians: about one every four units,
// at least 16 and at most 96 for a whole turn (a share of those for a part of one).
int segments(float radius, float sweep) {
  const float turns = f32::abs(sweep) / (2.0f * kPi);
  float n = f32::ceil(f32::abs(radius) * f32::abs(sweep) / 4.0f);
  // Both limits are at least 2, so a sliver of an arc still gets two segments. A quarter turn of
  // radius 40 wants ceil(15.7) = 16, within its limits of 4 and 24; a whole circle of radius 100
  // wants 158 and gets 96. Clamping also keeps the cast to int in range.
  n = clamp(n, std::max(2.0f, f32::ceil(16.0f * turns)), std::max(2.0f, f32::ceil(96.0f * turns)));
  return static_cast<int>(n);
}

// A quarter turn to the left: (1, 0) becomes (0, 1).
Vec2 perp(Vec2 v) { return {-v.y, v.x}; }

void push_quad(std::vector<Vec2>& out, Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  // Two triangles sharing the diagonal from a to c, so the corners must be given in order around
  // the quad.
  out.insert(out.end(), {a, b, c, a, c, d});
}

// Points of an arc of the circle, `count + 1` of them from start to end.
void arc_points(std::vector<Vec2>& out, Vec2 centre, float radius, float start, float end, int count) {
  for (int i = 0; i <= count; ++i) {
    // An end below start runs the arc clockwise. The count must not be 0, which would divide by
    // zero; the callers here pass at least 2.
    const float a = start + (end - start) * static_cast<float>(i) / static_cast<float>(count);
    out.push_back({centre.x + radius * f32::cos(a), centre.y + radius * f32::sin(a)});
  }
}

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

void ShapePainter::emit(std::span<const Vec2> triangles) {
  if (triangles.empty()) return;
  ShapeBuffer::Shape shape;
  // Taken before the vertices are added, so it is the index of this shape's first one.
  shape.first_vertex = static_cast<uint32_t>(buffer_->vertices.size());
  shape.z = transform.translation.z;
  shape.color = color;
  for (Vec2 p : triangles) {
    const Vec3 world = transform.transform_point(Vec3::from(p, 0.0f));
    buffer_->vertices.push_back({world.x, world.y});
  }
  shape.vertex_count = static_cast<uint32_t>(triangles.size());
  buffer_->shapes.push_back(shape);
}

void ShapePainter::fill(std::span<const Vec2> outline) {
  if (outline.size() < 3) return;
  std::vector<Vec2> tris;
  tris.reserve((outline.size() - 2) * 3);
  // Each triangle starts at outline[0], so 5 points make 3 triangles. The fan matches the outline
  // when the first point sees all the others, as in a convex shape or in arc's pie, which puts the
  // centre first.
  for (std::size_t i = 1; i + 1 < outline.size(); ++i) tris.insert(tris.end(), {outline[0], outline[i], outline[i + 1]});
  emit(tris);
}

void ShapePainter::outline_closed(std::span<const Vec2> outline) {
  const std::size_t n = outline.size();
  if (n < 2) return;
  const float half = f32::abs(thickness) * 0.5f;
  // Written as a negation so that a thickness of NaN returns here too.
  if (!(half > 0.0f)) return;
  // Mitred offsets of each corner, inward and outward, the mitre kept within four half widths.
  std::vector<Vec2> outer(n), inner(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 prev = outline[(i + n - 1) % n], here = outline[i], next = outline[(i + 1) % n];
    Vec2 n1 = perp(here - prev).normalize_or_zero();
    Vec2 n2 = perp(next - here).normalize_or_zero();
    // A repeated point gives an edge without direction; the corner then uses the normal of its
    // other edge.
    if (n1 == Vec2::zero()) n1 = n2;
    if (n2 == Vec2::zero()) n2 = n1;
    Vec2 m = (n1 + n2).normalize_or_zero();
    float along = m.dot(n2);
    // along is the cosine of half the turn at the corner, so dividing by it keeps the band's width
    // even along both edges. At a right angle with half = 2, along is 0.707 and the mitre 2.83
    // long.
    float length = along > 0.25f ? half / along : half * 4.0f;
    // The normals cancel out where the path doubles back on itself; the corner then gets a plain
    // offset along the second edge's normal.
    if (m == Vec2::zero()) {
      m = n2;
      length = half;
    }
    // perp of a counter-clockwise edge points inward
    inner[i] = here + m * length;
    outer[i] = here - m * length;
  }
  std::vector<Vec2> tris;
  tris.reserve(n * 6);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    push_quad(tris, outer[i], outer[j], inner[j], inner[i]);
  }
  emit(tris);
}

void ShapePainter::stroke_open(std::span<const Vec2> path, bool caps) {
  if (path.size() < 2) return;
  const float half = f32::abs(thickness) * 0.5f;
  if (!(half > 0.0f)) return;
  std::vector<Vec2> points(path.begin(), path.end());
  // A square cap lengthens the path by half the thickness at both ends: with thickness 4, a line
  // from x = 0 to x = 10 covers -2 to 12.
  if (caps && cap == Cap::Square) {
    const Vec2 d0 = (points[0] - points[1]).normalize_or_zero();
    const Vec2 d1 = (points.back() - points[points.size() - 2]).normalize_or_zero();
    points.front() = points.front() + d0 * half;
    points.back() = points.back() + d1 * half;
  }
  std::vector<Vec2> tris;
  tris.reserve(points.size() * 6 + 64);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i], b = points[i + 1];
    const Vec2 nrm = perp(b - a).normalize_or_zero() * half;
    if (nrm == Vec2::zero()) continue;
    push_quad(tris, a + nrm, a - nrm, b - nrm, b + nrm);
    // Round joins between segments keep a curved stroke closed.
    if (i + 2 < points.size()) {
      const int k = 6;
      for (int s = 0; s < k; ++s) {
        const float a0 = 2.0f * kPi * static_cast<float>(s) / k, a1 = 2.0f * kPi * static_cast<float>(s + 1) / k;
        tris.insert(tris.end(), {b, b + Vec2{f32::cos(a0), f32::sin(a0)} * half, b + Vec2{f32::cos(a1), f32::sin(a1)} * half});
      }
    }
  }
  if (caps && cap == Cap::Round) {
    // Each end is paired with its neighbour, so d points out of the stroke and the half circle
    // from base - 90 to base + 90 degrees bulges away from it.
    for (const auto& [end, towards] : {std::pair{path.front(), path[1]}, std::pair{path.back(), path[path.size() - 2]}}) {
      const Vec2 d = (end - towards).normalize_or_zero();
      const float base = d == Vec2::zero() ? 0.0f : f32::atan2(d.y, d.x);
      std::vector<Vec2> rim;
      const int count = std::max(4, segments(half, kPi));
      arc_points(rim, end, half, base - kPi / 2.0f, base + kPi / 2.0f, count);
      for (std::size_t i = 0; i + 1 < rim.size(); ++i) tris.insert(tris.end(), {end, rim[i], rim[i + 1]});
    }
  }
  emit(tris);
}

void ShapePainter::circle(float radius) {
  radius = f32::abs(radius);
  if (!(radius > 0.0f) || !std::isfinite(radius)) return;
  std::vector<Vec2> rim;
  const int count = segments(radius, 2.0f * kPi);
  arc_points(rim, {}, radius, 0.0f, 2.0f * kPi, count);
  // Left in, it would give the closed outline an edge of almost no length, with rounding error for
  // a direction.
  rim.pop_back();  // the last point repeats the first
  if (hollow) {
    outline_closed(rim);
  } else {
    fill(rim);
  }
}

void ShapePainter::arc(float radius, float start_angle, float end_angle) {
  radius = f32::abs(radius);
  if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(start_angle) || !std::isfinite(end_angle)) return;
  // At most one whole turn either way: 0 to 450 degrees draws 360. A negative sweep runs
  // clockwise.
  const float sweep = clamp(end_angle - start_angle, -2.0f * kPi, 2.0f * kPi);
  if (sweep == 0.0f) return;
  std::vector<Vec2> path;
  arc_points(path, {}, radius, start_angle, start_angle + sweep, segments(radius, sweep));
  if (hollow) {
    stroke_open(path, true);
  } else {
    std::vector<Vec2> pie;
    pie.push_back({});
    pie.insert(pie.end(), path.begin(), path.end());
    // Only the rim is reversed, since the centre has to stay first for the fan.
    if (sweep < 0.0f) std::reverse(pie.begin() + 1, pie.end());
    fill(pie);
  }
}

void ShapePainter::rect(Vec2 size) {
  const float w = f32::abs(size.x), h = f32::abs(size.y);
  if (!(w > 0.0f) || !(h > 0.0f) || !finite(size)) return;
  // No radius may exceed half the shorter side, or neighbouring roundings would overlap: in a 40
  // by 10 rectangle a radius of 8 becomes 5.
  const float limit = std::min(w, h) * 0.5f;
  auto radius = [&](int corner) { return clamp(corner_radii[static_cast<std::size_t>(corner)], 0.0f, limit); };
  const float hw = w * 0.5f, hh = h * 0.5f;
  // Counter-clockwise from the bottom-right corner: bottom-right, top-right, top-left, bottom-left.
  struct Corner {
    Vec2 point;
    float radius;
    float from;  // the angle where its rounding starts
  };
  // corner_radii counts from the bottom-left clockwise, 0 to 3, while the outline runs the other
  // way, hence the falling indices.
  const Corner corners[4] = {{{hw, -hh}, radius(3), -kPi / 2.0f},
                             {{hw, hh}, radius(2), 0.0f},
                             {{-hw, hh}, radius(1), kPi / 2.0f},
                             {{-hw, -hh}, radius(0), kPi}};
  std::vector<Vec2> outline;
  for (const Corner& c : corners) {
    if (c.radius <= 0.0f) {
      outline.push_back(c.point);
      continue;
    }
    // The centre lies one radius inward from the corner on both axes: corner (20, 5) with radius 5
    // has its centre at (15, 0).
    const Vec2 centre{c.point.x - (c.point.x > 0 ? c.radius : -c.radius), c.point.y - (c.point.y > 0 ? c.radius : -c.radius)};
    arc_points(outline, centre, c.radius, c.from, c.from + kPi / 2.0f, std::max(2, segments(c.radius, kPi / 2.0f)));
  }
  if (hollow) {
    outline_closed(outline);
  } else {
    fill(outline);
  }
}

void ShapePainter::line(Vec3 start, Vec3 end) {
  // The z of both points is dropped; the line's depth comes from the painter's transform, as for
  // the other shapes.
  const Vec2 a = start.truncate(), b = end.truncate();
  if (!finite(a) || !finite(b)) return;
  if (a == b) {
    // A line of no length is a dot with a round cap, nothing otherwise.
    if (cap != Cap::Round) return;
    // circle reads hollow, so it is turned off to get a filled dot and then put back for the
    // caller's next shape.
    const bool was_hollow = hollow;
    const float r = f32::abs(thickness) * 0.5f;
    hollow = false;
    circle(r);
    hollow = was_hollow;
    return;
  }
  const Vec2 path[2] = {a, b};
  stroke_open(path, true);
}

void ShapePainter::triangle(Vec2 a, Vec2 b, Vec2 c) {
  if (!finite(a) || !finite(b) || !finite(c)) return;
  std::array<Vec2, 3> points{a, b, c};
  // perp_dot is twice the signed area: (0, 0), (0, 1), (1, 0) gives -1, so the last two points
  // trade places.
  if ((b - a).perp_dot(c - a) < 0.0f) std::swap(points[1], points[2]);  // counter-clockwise
  if (hollow) {
    outline_closed(points);
  } else {
    fill(points);
  }
}

void ShapePainter::ngon(float sides, float radius) {
  radius = f32::abs(radius);
  if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(sides)) return;
  // The fraction is cut off, so 5.9 sides make 5; values outside 3 to 512 take the nearer limit.
  const int n = static_cast<int>(clamp(f32::floor(sides), 3.0f, 512.0f));
  std::vector<Vec2> points;
  // Starting at a quarter turn puts the first corner straight above the centre.
  arc_points(points, {}, radius, kPi / 2.0f, kPi / 2.0f + 2.0f * kPi, n);
  points.pop_back();
  if (hollow) {
    outline_closed(points);
  } else {
    fill(points);
  }
}

void ShapePainter::polygon(std::span<const Vec2> points) {
  if (points.size() < 3) return;
  for (Vec2 p : points) {
    if (!finite(p)) return;
  }
  std::vector<Vec2> ordered(points.begin(), points.end());
  float area = 0.0f;
  // The sum is twice the signed area, negative for a clockwise outline: (0, 0), (0, 1), (1, 1),
  // (1, 0) gives -2 and is reversed.
  for (std::size_t i = 0; i < ordered.size(); ++i) area += ordered[i].perp_dot(ordered[(i + 1) % ordered.size()]);
  if (area < 0.0f) std::reverse(ordered.begin(), ordered.end());
  if (hollow) {
    outline_closed(ordered);
  } else {
    fill(ordered);
  }
}

void clear_shapes(ResMut<ShapeBuffer> shapes, ResMut<WorldLines> lines) {
  shapes->clear();
  lines->lines.clear();
}

void ShapePlugin::build(App& app) {
  app.insert_resource(ShapeDefaults{base});
  app.init_resource<ShapeBuffer>();
  app.init_resource<WorldLines>();
  // Running in First empties the buffers before the later schedules of the frame paint into them.
  app.add_systems(First, clear_shapes);
}

}  // namespace engine::render
