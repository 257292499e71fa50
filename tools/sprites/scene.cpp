/*
 * Draws small figures from simple solids, pixel by pixel, with a depth for each pixel. Shapes are
 * given in the actor's own frame, turned and scaled into view space, where x runs right, y up and
 * z towards the viewer, all in pixels from the anchor. Each shape asks its paint for a colour and
 * hands it to plot(), which keeps the nearest. A part has to be registered before shapes use its
 * number, and decals come after the surface they mark. finish() then reads the stored pixels to
 * add outlines and the shadow.
 */
#include "tools/sprites/scene.hpp"

#include <algorithm>
#include <cmath>

namespace tools::sprites {

namespace {

// The camera looks down at the ground at a slant: a standing actor's height shows at cos, the
// ground's depth at sin of this tilt.
constexpr float kCos = 0.866f;
// The pair must belong to one angle, here 30 degrees: from_view() inverts the view by transposing
// it, which works only while the squares of the two add up to 1.
constexpr float kSin = 0.5f;

// The alpha of a is kept. Mixing 200 with 40 at weight 150 gives (200 × 106 + 40 × 150) / 256 =
// 106.
Rgba mix(Rgba a, Rgba b, int weight_b) {  // weight of b in 0…256
  auto m = [&](int x, int y) { return (x * (256 - weight_b) + y * weight_b) / 256; };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), a.a};
}

}  // namespace

// Points towards the light, up and to the left of the viewer. It is in view space, so the lit side
// stays the same on screen whichever way the actor faces.
Vec3 light_direction() { return Vec3{-0.62f, 0.66f, 0.36f}.normalized(); }

// Three hard steps without blending. A value equal to a threshold falls to the darker side, and
// bright has to lie above shade or the middle tone never appears.
Rgba tone(const Ramp& ramp, float light, float bright, float shade) {
  if (light > bright) return ramp.light;
  if (light > shade) return ramp.mid;
  return ramp.dark;
}

Paint flat(const Ramp& ramp) {
  // The ramp is copied into the paint, which may outlive the caller's reference.
  return [ramp](const Surface& s) { return tone(ramp, s.light); };
}

Scene::Scene(int width, int height, float anchor_x, float anchor_y, double facing_degrees, float scale)
    : width_(width), height_(height), anchor_x_(anchor_x), anchor_y_(anchor_y), scale_(scale),
      pixels_(static_cast<std::size_t>(width * height)) {
  auto c = static_cast<float>(cos_deg(facing_degrees)), s = static_cast<float>(sin_deg(facing_degrees));
  // Actor frame → world (x right on screen, y north, z up): right = (s, −c), forward = (c, s).
  Mat3 face{{s, -c, 0}, {c, s, 0}, {0, 0, 1}};
  // World → view: x stays; up on screen = z cos + y sin; towards the viewer = z sin − y cos.
  Mat3 view{{1, 0, 0}, {0, kSin, -kCos}, {0, kCos, kSin}};
  // The right-hand matrix acts first: the actor is turned in the world, then seen by the camera.
  // Both are written as the images of x, y and z. Facing 0 sends forward to the right of the
  // screen, and facing 90 sends it north, away from the viewer.
  to_view_ = view * face;
}

Vec3 Scene::to_view(Vec3 local) const { return to_view_ * local * scale_; }
// The transpose undoes the rotation, and the division undoes the scale.
Vec3 Scene::from_view(Vec3 view) const { return to_view_.transposed_times(view) * (1.0f / scale_); }
// Leaves out the scale, since a direction has no size in pixels.
Vec3 Scene::direction_to_view(Vec3 local_direction) const { return to_view_ * local_direction; }
float Scene::pixel_x(Vec3 local) const { return anchor_x_ + to_view(local).x; }
// Subtracted because image rows count downwards while view y points up.
float Scene::pixel_y(Vec3 local) const { return anchor_y_ - to_view(local).y; }

// The number returned is the index into parts_. It is never negative, and finish() relies on that
// to tell drawn pixels from empty ones.
int Scene::part(PartStyle style) {
  parts_.push_back(style);
  return static_cast<int>(parts_.size()) - 1;
}

void Scene::plot(int x, int y, float depth, int part, Rgba colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || colour.a == 0) return;
  Pixel& p = at(x, y);
  // A larger depth is nearer. On a tie the earlier shape stays, so the drawing order matters where
  // surfaces meet. The colour replaces what was there without blending, and a fully clear one
  // returns above, leaving neither colour nor depth.
  if (depth <= p.depth) return;
  p = {colour, depth, part};
}

void Scene::ellipsoid(int part, Vec3 centre, Mat3 axes, Vec3 radii, const Paint& paint) {
  const Vec3 c = to_view(centre);
  const Mat3 r = to_view_ * axes;  // the part's axes in view space
  const Vec3 inv{1.0f / (radii.x * scale_), 1.0f / (radii.y * scale_), 1.0f / (radii.z * scale_)};
  const Vec3 light = light_direction();
  // Carries a view vector into the space where the ellipsoid is a unit sphere. The radii are
  // divisors, so none may be zero.
  auto to_unit = [&](Vec3 v) {
    Vec3 q = r.transposed_times(v);
    return Vec3{q.x * inv.x, q.y * inv.y, q.z * inv.z};
  };
  const Vec3 w = to_unit({0, 0, 1});
  const float a = w.dot(w);
  // The largest radius bounds the shape however it is turned.
  const float reach = std::max({radii.x, radii.y, radii.z}) * scale_ + 1.0f;
  const int x0 = static_cast<int>(std::floor(anchor_x_ + c.x - reach)), x1 = static_cast<int>(std::ceil(anchor_x_ + c.x + reach));
  const int y0 = static_cast<int>(std::floor(anchor_y_ - c.y - reach)), y1 = static_cast<int>(std::ceil(anchor_y_ - c.y + reach));
  for (int py = std::max(y0, 0); py <= std::min(y1, height_ - 1); ++py) {
    for (int px = std::max(x0, 0); px <= std::min(x1, width_ - 1); ++px) {
      const float vx = static_cast<float>(px) + 0.5f - anchor_x_, vy = anchor_y_ - (static_cast<float>(py) + 0.5f);
      // The ray starts at view depth 0, so the t found below is itself the depth to compare with
      // other parts.
      const Vec3 q0 = to_unit(Vec3{vx, vy, 0} - c);
      const float b = q0.dot(w), cc = q0.dot(q0) - 1.0f;
      const float disc = b * b - a * cc;
      if (disc < 0) continue;
      // The larger root is the side facing the viewer. For a ball of radius 5 with its centre at
      // depth 2, the ray through the middle gives t = 7.
      const float t = (-b + std::sqrt(disc)) / a;
      const Vec3 q = q0 + w * t;
      // Dividing by the radii a second time gives the true normal; the direction from the centre
      // would be wrong on a flattened shape.
      const Vec3 normal = (r * Vec3{q.x * inv.x, q.y * inv.y, q.z * inv.z}).normalized();
      const Vec3 view_point{vx, vy, t};
      Surface s{from_view(view_point), q, normal, normal.dot(light), false};
      plot(px, py, t, part, paint(s));
    }
  }
}

void Scene::capsule(int part, Vec3 a, Vec3 b, float ra, float rb, const Paint& paint) {
  const Vec3 va = to_view(a), vb = to_view(b);
  ra *= scale_;
  rb *= scale_;
  const Vec3 light = light_direction();
  const float dx = vb.x - va.x, dy = vb.y - va.y;
  const float len2 = dx * dx + dy * dy;
  const float reach = std::max(ra, rb) + 1.0f;
  const int x0 = static_cast<int>(std::floor(anchor_x_ + std::min(va.x, vb.x) - reach));
  const int x1 = static_cast<int>(std::ceil(anchor_x_ + std::max(va.x, vb.x) + reach));
  const int y0 = static_cast<int>(std::floor(anchor_y_ - std::max(va.y, vb.y) - reach));
  const int y1 = static_cast<int>(std::ceil(anchor_y_ - std::min(va.y, vb.y) + reach));
  for (int py = std::max(y0, 0); py <= std::min(y1, height_ - 1); ++py) {
    for (int px = std::max(x0, 0); px <= std::min(x1, width_ - 1); ++px) {
      const float vx = static_cast<float>(px) + 0.5f - anchor_x_, vy = anchor_y_ - (static_cast<float>(py) + 0.5f);
      // The nearest place on the segment as seen on screen, 0 at a and 1 at b. A segment pointing
      // straight at the viewer has almost no length there, so t stays 0 instead of dividing by
      // zero. The clamp rounds off the ends.
      float t = len2 > 1e-6f ? ((vx - va.x) * dx + (vy - va.y) * dy) / len2 : 0.0f;
      t = std::clamp(t, 0.0f, 1.0f);
      const Vec3 centre = lerp(va, vb, t);
      const float radius = lerp(ra, rb, t);
      const float ex = vx - centre.x, ey = vy - centre.y;
      const float d2 = ex * ex + ey * ey;
      if (d2 > radius * radius) continue;
      // Height of a ball's surface over its centre: with radius 5, a pixel 3 away rises by 4.
      const float ez = std::sqrt(radius * radius - d2);
      const Vec3 normal = Vec3{ex, ey, ez}.normalized();
      const Vec3 view_point{vx, vy, centre.z + ez};
      Surface s{from_view(view_point), {t, 0, 0}, normal, normal.dot(light), false};
      plot(px, py, centre.z + ez, part, paint(s));
    }
  }
}

void Scene::sheet(int part, const std::vector<std::vector<Vec3>>& grid, const Paint& paint) {
  // A sheet needs at least one cell, and each row must be as long as the first, whose length is
  // used for all.
  if (grid.size() < 2 || grid.front().size() < 2) return;
  const Vec3 light = light_direction();
  const int rows = static_cast<int>(grid.size()) - 1, cols = static_cast<int>(grid.front().size()) - 1;
  auto point = [&](float u, float v) {  // u across, v down, both 0…1
    float fu = u * static_cast<float>(cols), fv = v * static_cast<float>(rows);
    // At u = 1 with 4 columns of cells, fu is 4; the limit keeps cell 3 with tu = 1, so the last
    // point is reached without reading past it.
    int iu = std::min(static_cast<int>(fu), cols - 1), iv = std::min(static_cast<int>(fv), rows - 1);
    float tu = fu - static_cast<float>(iu), tv = fv - static_cast<float>(iv);
    const auto& r0 = grid[static_cast<std::size_t>(iv)];
    const auto& r1 = grid[static_cast<std::size_t>(iv + 1)];
    Vec3 top = lerp(r0[static_cast<std::size_t>(iu)], r0[static_cast<std::size_t>(iu + 1)], tu);
    Vec3 bottom = lerp(r1[static_cast<std::size_t>(iu)], r1[static_cast<std::size_t>(iu + 1)], tu);
    return lerp(top, bottom, tv);
  };
  // Dense enough that every covered pixel gets a sample.
  float across = 0, down = 0;
  // The longest row and the longest column set the sampling, so the widest part of a flaring sheet
  // is still covered.
  for (const auto& row : grid) {
    float l = 0;
    for (std::size_t i = 1; i < row.size(); ++i) l += (row[i] - row[i - 1]).length();
    across = std::max(across, l);
  }
  for (std::size_t c = 0; c < grid.front().size(); ++c) {
    float l = 0;
    for (std::size_t i = 1; i < grid.size(); ++i) l += (grid[i][c] - grid[i - 1][c]).length();
    down = std::max(down, l);
  }
  // About 2.5 samples to a pixel: 10 units at scale 1 give 25 steps. The upper limit bounds the
  // work for a sheet at 201 × 201 samples.
  const int steps_u = std::clamp(static_cast<int>(across * scale_ * 2.5f), 4, 200);
  const int steps_v = std::clamp(static_cast<int>(down * scale_ * 2.5f), 4, 200);
  const float hu = 1.0f / static_cast<float>(steps_u), hv = 1.0f / static_cast<float>(steps_v);
  for (int j = 0; j <= steps_v; ++j) {
    for (int i = 0; i <= steps_u; ++i) {
      const float u = static_cast<float>(i) * hu, v = static_cast<float>(j) * hv;
      const Vec3 p = point(u, v);
      // The slope is taken between the neighbours on both sides, and at a border from one side
      // only. The lengths then differ, but only the direction counts.
      const Vec3 du = point(std::min(u + hu, 1.0f), v) - point(std::max(u - hu, 0.0f), v);
      const Vec3 dv = point(u, std::min(v + hv, 1.0f)) - point(u, std::max(v - hv, 0.0f));
      Vec3 normal = direction_to_view(du.cross(dv)).normalized();
      bool back = false;
      // A sheet is seen from both sides, so the normal is turned to the viewer for the light, and
      // the flag lets the paint colour the back differently.
      if (normal.z < 0) {
        normal = -normal;
        back = true;
      }
      const Vec3 vp = to_view(p);
      const int px = static_cast<int>(std::floor(anchor_x_ + vp.x)), py = static_cast<int>(std::floor(anchor_y_ - vp.y));
      Surface s{p, {u, v, 0}, normal, normal.dot(light), back};
      plot(px, py, vp.z, part, paint(s));
    }
  }
}

void Scene::line(int part, Vec3 a, Vec3 b, const std::function<Rgba(float)>& colour) {
  const Vec3 va = to_view(a), vb = to_view(b);
  const float ax = anchor_x_ + va.x, ay = anchor_y_ - va.y, bx = anchor_x_ + vb.x, by = anchor_y_ - vb.y;
  // Two samples for each pixel along the longer axis leave no gaps: 10 across and 3 down make 20
  // steps. At least one step keeps the division below valid when both ends meet.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay)) * 2.0f)));
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    const int px = static_cast<int>(std::floor(lerp(ax, bx, t))), py = static_cast<int>(std::floor(lerp(ay, by, t)));
    plot(px, py, lerp(va.z, vb.z, t), part, colour(t));
  }
}

void Scene::decal(int on, Vec3 p, Rgba colour, float tolerance) {
  const Vec3 v = to_view(p);
  const int px = static_cast<int>(std::floor(anchor_x_ + v.x)), py = static_cast<int>(std::floor(anchor_y_ - v.y));
  if (px < 0 || py < 0 || px >= width_ || py >= height_) return;
  Pixel& pixel = at(px, py);
  // Marks the pixel only if the given part is the one visible there, at nearly the same depth. A
  // mark on the far side or behind another part is thus dropped. The tolerance is in pixels of
  // depth.
  if (pixel.part != on || std::fabs(pixel.depth - v.z) > tolerance) return;
  pixel.colour = colour;
}

Image Scene::finish(const Shadow& shadow) const {
  Image out(width_, height_);
  auto solid = [&](int x, int y) -> const Pixel* {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    const Pixel& p = at(x, y);
    return p.part >= 0 ? &p : nullptr;
  };
  constexpr int kNeighbours[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const Pixel& p = at(x, y);
      if (p.part >= 0) {
        Rgba c = p.colour;
        if (parts_[static_cast<std::size_t>(p.part)].edges) {
          for (auto [dx, dy] : kNeighbours) {
            const Pixel* q = solid(x + dx, y + dy);
            // The line falls on the farther part, where a different part lies at least 1.5 nearer:
            // depths 4 and 6 get one, 4 and 5 do not. The neighbours are read from the stored
            // pixels, not from the output, so lines do not spread.
            if (q == nullptr || q->part == p.part || q->depth < p.depth + 1.5f) continue;
            if (!parts_[static_cast<std::size_t>(q->part)].outline) continue;
            c = mix(c, palette::kOutline, 150);
            break;
          }
        }
        out.set(x, y, c);
        continue;
      }
      // An empty pixel beside an outlined part takes that part's outline colour, so the outline
      // lies outside the figure and adds a pixel around it. The first match in the order right,
      // left, below, above decides.
      for (auto [dx, dy] : kNeighbours) {
        const Pixel* q = solid(x + dx, y + dy);
        if (q == nullptr) continue;
        const PartStyle& style = parts_[static_cast<std::size_t>(q->part)];
        if (!style.outline) continue;
        out.set(x, y, style.outline_colour);
        break;
      }
    }
  }
  // The centre is in the actor's units but the radii are in pixels. A radius of zero leaves the
  // shadow out.
  if (shadow.radius_x > 0 && shadow.radius_y > 0) {
    const float cx = pixel_x(shadow.centre), cy = pixel_y(shadow.centre);
    Image under(width_, height_);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const float ex = (static_cast<float>(x) + 0.5f - cx) / shadow.radius_x;
        const float ey = (static_cast<float>(y) + 0.5f - cy) / shadow.radius_y;
        const float d = ex * ex + ey * ey;
        if (d > 1.0f) continue;
        Rgba c = palette::kShadow;
        // The rim starts at about 74% of the radius, as d is a squared distance.
        if (d > 0.55f) c.a = c.a * 5 / 8;  // a softer rim
        under.set(x, y, c);
      }
    }
    // The figure goes over the shadow, so the shadow shows through its half-clear pixels.
    image::overlay(under, out, 0, 0);
    return under;
  }
  return out;
}

}  // namespace tools::sprites
