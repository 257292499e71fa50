/*
 * Works out what each 2D camera sees and converts points between the window and the world. Once a
 * frame, update_camera_views sizes every projection from the primary window and copies the
 * resulting area and viewport sizes into the Camera. Both conversions read only those copies and
 * the given transform, so they return nothing until that has happened once.
 */
#include "engine/render/camera.hpp"

#include <cmath>

#include "engine/window/window.hpp"

namespace engine::render {

namespace {
// NaN fails the comparison, so zero, negative, infinite and NaN values are all refused.
bool usable(float v) { return v > 0.0f && std::isfinite(v); }
}  // namespace

void OrthographicProjection::update(float width, float height) {
  if (!usable(width) || !usable(height)) return;
  float w = 0.0f, h = 0.0f;
  switch (scaling_mode.kind) {
    case ScalingMode::Kind::WindowSize:
      if (!usable(scaling_mode.pixels_per_unit)) return;
      w = width / scaling_mode.pixels_per_unit;
      h = height / scaling_mode.pixels_per_unit;
      break;
    case ScalingMode::Kind::Fixed:
      w = scaling_mode.width;
      h = scaling_mode.height;
      break;
  }
  w *= scale;
  h *= scale;
  // Checked before area is written, so a zero scale or an empty fixed size keeps the previous
  // view.
  if (!usable(w) || !usable(h)) return;
  // The origin's share of the view lies left of and below the camera: 800 pixels at 2 per unit
  // show 400 units, and an origin of 0.5 puts them from -200 to 200.
  const float left = -w * viewport_origin.x;
  const float bottom = -h * viewport_origin.y;
  area = Rect{{left, bottom}, {left + w, bottom + h}};
}

std::optional<Vec2> Camera::viewport_to_world_2d(const GlobalTransform& camera_transform, Vec2 viewport_position) const {
  if (!logical_viewport_size) return std::nullopt;
  const Vec2 size = *logical_viewport_size;
  if (!usable(size.x) || !usable(size.y) || !usable(area.width()) || !usable(area.height())) return std::nullopt;
  const float fx = viewport_position.x / size.x;
  // Viewport y runs down and world y runs up, hence the flip: y = 150 in a height of 600 gives
  // 0.75 of the way up.
  const float fy = 1.0f - viewport_position.y / size.y;
  const Vec3 local{area.min.x + fx * area.width(), area.min.y + fy * area.height(), 0.0f};
  const Vec3 world = camera_transform.transform_point(local);
  if (!std::isfinite(world.x) || !std::isfinite(world.y)) return std::nullopt;
  return Vec2{world.x, world.y};
}

std::optional<Vec2> Camera::world_to_viewport(const GlobalTransform& camera_transform, Vec3 world) const {
  if (!logical_viewport_size) return std::nullopt;
  const Vec2 size = *logical_viewport_size;
  if (!usable(size.x) || !usable(size.y) || !usable(area.width()) || !usable(area.height())) return std::nullopt;
  // The same steps in reverse: world to camera space, then to a fraction of the area, then to
  // pixels. Points outside the view are not refused; they give positions beyond the viewport's
  // edges.
  const Vec3 local = camera_transform.inverse().transform_point(world);
  const float fx = (local.x - area.min.x) / area.width();
  const float fy = (local.y - area.min.y) / area.height();
  const Vec2 position{fx * size.x, (1.0f - fy) * size.y};
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return std::nullopt;
  return position;
}

void update_camera_views(World& world) {
  Query<const window::Window&, With<window::PrimaryWindow>> windows(world);
  auto primary = windows.single();
  if (!primary) return;
  const window::WindowResolution& resolution = primary->resolution;
  if (!usable(resolution.width) || !usable(resolution.height)) return;
  const uint32_t physical_w = resolution.physical_width();
  const uint32_t physical_h = resolution.physical_height();
  if (physical_w == 0 || physical_h == 0) return;
  Query<Camera&, OrthographicProjection&> cameras(world);
  for (auto [camera, projection] : cameras) {
    OrthographicProjection& p = projection.bypass_change_detection();
    // Must run before p.area is copied below, or the camera would convert points with the previous
    // frame's view.
    p.update(resolution.width, resolution.height);
    Camera& c = camera.bypass_change_detection();
    c.logical_viewport_size = Vec2{resolution.width, resolution.height};
    c.physical_viewport_size = std::array<uint32_t, 2>{physical_w, physical_h};
    c.area = p.area;
  }
}

}  // namespace engine::render
