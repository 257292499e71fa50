#pragma once
// 2D cameras: an orthographic view of the world, centred on (by default) the camera's position.
// What a camera shows follows its projection's scaling mode and the primary window's size, worked
// out once a frame (update_camera_views). The mouse's window position becomes a world position
// through the camera:
//
//   auto [camera, transform] = *cameras.single();
//   if (auto world = camera.viewport_to_world_2d(transform, cursor)) aim_at(*world);

#include <array>
#include <cstdint>
#include <optional>

#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/color.hpp"
#include "engine/render/transform.hpp"

namespace engine::render {

struct Rect {
  Vec2 min{};
  Vec2 max{};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  bool contains(Vec2 p) const { return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y; }
  bool intersects(const Rect& o) const { return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y; }
  bool operator==(const Rect&) const = default;
};

// How much of the world a projection shows.
struct ScalingMode {
  enum class Kind : uint8_t {
    WindowSize,  // one world unit per `pixels_per_unit` logical pixels
    Fixed,       // exactly width × height world units, stretched over the window
  };
  Kind kind = Kind::WindowSize;
  float pixels_per_unit = 1.0f;
  float width = 0.0f;
  float height = 0.0f;

  static constexpr ScalingMode window_size(float pixels_per_unit) { return {Kind::WindowSize, pixels_per_unit, 0, 0}; }
  static constexpr ScalingMode fixed(float width, float height) { return {Kind::Fixed, 1.0f, width, height}; }
  bool operator==(const ScalingMode&) const = default;
};

struct OrthographicProjection {
  float near = -1000.0f;
  float far = 1000.0f;
  Vec2 viewport_origin{0.5f, 0.5f};  // where the camera's position lies in the view, 0..1 from bottom-left
  ScalingMode scaling_mode = ScalingMode::window_size(1.0f);
  float scale = 1.0f;
  Rect area;  // the view in the camera's own space, worked out by update()

  // Works out `area` for a viewport of width × height logical pixels; nothing happens for a size
  // that is not positive and finite, or a scaling mode that would make an empty or endless view.
  void update(float width, float height);
};

struct Camera {
  bool is_active = true;
  int32_t order = 0;  // cameras draw in ascending order
  // The resolution the camera draws at, a fraction of the window's (0 < scale ≤ 1): below 1 the
  // world is drawn into a picture that much smaller, stretched over the window with linear
  // filtering. For content without sharp edges (a soft backdrop) whose every pixel is costly.
  float render_scale = 1.0f;

  // Worked out each frame from the primary window (absent until the first frame with one).
  std::optional<Vec2> logical_viewport_size;
  std::optional<std::array<uint32_t, 2>> physical_viewport_size;
  Rect area;  // the projection's area as of that frame

  // The world point under a viewport position (logical pixels from the top-left corner); nothing
  // while the viewport's size is unknown or zero, or when the result is not a number.
  std::optional<Vec2> viewport_to_world_2d(const GlobalTransform& camera_transform, Vec2 viewport_position) const;
  // The viewport position (logical pixels from the top-left) of a world point.
  std::optional<Vec2> world_to_viewport(const GlobalTransform& camera_transform, Vec3 world) const;
};

// Marks a camera that draws the 2D world.
struct Camera2d {};

// Resource: the colour every frame is cleared with before the world is drawn.
struct ClearColor {
  Color color = Color::black();
};

// The components of a 2D camera at a transform.
using Camera2dBundle = Bundle<Camera, Camera2d, OrthographicProjection, Transform, GlobalTransform, Visibility, InheritedVisibility>;
inline Camera2dBundle camera_2d(Transform transform = Transform::identity(), OrthographicProjection projection = {}) {
  return Camera2dBundle{{Camera{}, Camera2d{}, projection, transform, GlobalTransform::from(transform),
                         Visibility::Inherited, InheritedVisibility{}}};
}

// PostUpdate: each camera's viewport from the primary window and its projection's area. A window
// of zero size (minimised) changes nothing.
void update_camera_views(World& world);

}  // namespace engine::render
