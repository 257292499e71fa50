#pragma once
// The in-match camera: a 2D camera that follows the local player smoothly, jumps when he is moved
// far at once, and scales the world by a whole-number zoom chosen from the window's size against
// a reference view of 1366 × 768 world units. The client's mouse turns window positions into
// world positions through the camera marked MainCamera (engine::render::Camera::viewport_to_world_2d).
//
// The camera exists from entering AppState Connected until entering Disconnecting (or
// Disconnected); the clear colour (opaque black) lasts for the life of the client.

#include "core/network/local_player.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/camera.hpp"
#include "engine/time/clock.hpp"
#include "engine/window/window.hpp"

namespace game::camera {

// The reference view: the world area shown before the first resize, and what the zoom is
// measured against.
inline constexpr float kReferenceWidth = 1366.0f;
inline constexpr float kReferenceHeight = 768.0f;

// On the one in-match camera entity.
struct MainCamera {
  engine::Vec3 last_target{};    // the local player's position in the previous frame
  float snap_distance = 100.0f;  // a jump of the player larger than this moves the camera at once
  bool operator==(const MainCamera&) const = default;
};

// The whole-number zoom for a window of w × h logical pixels: min(w / 1366, h / 768) rounded to
// the nearest whole number (halves away from zero), at least 1. A size that is not a positive
// finite number gives nothing.
std::optional<float> zoom_for(float width, float height);

// On entering Connected: logs "Spawning camera" and spawns the camera at the origin with the fixed
// 1366 × 768 view.
void spawn_camera(engine::Commands commands);

// Every frame while Connected: follows the one local player (more than one, or none: no move).
void update_camera(engine::Res<engine::Time<>> time,
                   engine::Query<const engine::Transform&, engine::With<mechanics_core::network::LocalPlayer>,
                                 engine::Without<MainCamera>>
                       players,
                   engine::Query<engine::Transform&, MainCamera&> cameras);

// Every frame while Connected: after a resize of the window, the view becomes (w / zoom) × (h / zoom)
// world units, one world unit on `zoom` logical pixels. A window of zero size is ignored.
void handle_window_resize(engine::EventReader<engine::window::WindowResized> resizes,
                          engine::Query<const engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows,
                          engine::Query<engine::render::OrthographicProjection&, engine::With<MainCamera>> cameras);

// On entering Disconnecting and Disconnected: despawns every camera with MainCamera.
void cleanup_camera(engine::Commands commands, engine::Query<engine::Entity, engine::With<MainCamera>> cameras);

struct CameraPlugin {
  void build(engine::App& app);
};

}  // namespace game::camera
