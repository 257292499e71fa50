/*
 * Keeps one camera on the local player during a match and fits the visible world area to the
 * window. Entering a match spawns the camera with the reference view; then two systems run each
 * frame, one moving its Transform and the other changing its projection after a resize. They meet
 * only in the MainCamera entity, which also stores the player's last position, so that a sudden
 * jump can be told from ordinary walking. Leaving the match despawns it, and the next match starts
 * again from the defaults.
 */
#include "game/camera/camera.hpp"

#include <cmath>

#include "core/state/app_state.hpp"
#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"
#include "engine/math/float.hpp"

namespace game::camera {

namespace {
inline constexpr engine::log::Logger logger{"game::camera"};
}  // namespace

std::optional<float> zoom_for(float width, float height) {
  // The comparisons are negated so that NaN is refused too, as it fails every comparison.
  if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  // The smaller ratio decides. A window of 1920 × 1080 gives about 1.41 and so 1; one of 2732 ×
  // 1600 gives min(2, 2.08) and so 2.
  float zoom = engine::f32::round(engine::min(width / kReferenceWidth, height / kReferenceHeight));
  // A window of 600 × 400 gives about 0.44, which rounds to 0; callers divide by the zoom, so it
  // must not stay 0.
  if (zoom == 0.0f) zoom = 1.0f;
  return zoom;
}

void spawn_camera(engine::Commands commands) {
  logger.info("Spawning camera");
  engine::render::OrthographicProjection projection;
  // The depth range reaches to both sides of the camera, which stands at z = 0, so things with a
  // negative z are drawn as well.
  projection.near = -1000.0f;
  projection.far = 1000.0f;
  projection.viewport_origin = {0.5f, 0.5f};
  projection.scaling_mode = engine::render::ScalingMode::fixed(kReferenceWidth, kReferenceHeight);
  projection.scale = 1.0f;
  commands.spawn(engine::render::camera_2d(engine::Transform::identity(), projection), MainCamera{});
}

// The player query leaves out entities with MainCamera, so the Transform it reads is never the one
// being written through the camera query.
void update_camera(engine::Res<engine::Time<>> time,
                   engine::Query<const engine::Transform&, engine::With<mechanics_core::network::LocalPlayer>,
                                 engine::Without<MainCamera>>
                       players,
                   engine::Query<engine::Transform&, MainCamera&> cameras) {
  auto player = players.single();
  if (!player) return;
  auto camera = cameras.single();
  if (!camera) return;
  auto [transform, main] = *camera;
  const engine::Vec3 target = player->translation;
  // The jump is measured from the player's own last position, not from the camera, so a camera
  // that lags far behind still glides. In the first frame the last position is the origin, so a
  // player who starts more than 100 units from it is reached at once.
  const float distance = (target - main.get().last_target).length();
  engine::Transform& t = *transform;
  if (distance > main.get().snap_distance) {
    t.translation.x = target.x;
    t.translation.y = target.y;
  } else {
    // Each frame closes 5 × dt of the gap: at 60 frames a second a gap of 120 units shrinks by a
    // twelfth, to 110. The camera's z is left alone in both branches.
    const float dt = time->delta_secs();
    t.translation.x = t.translation.x + (target.x - t.translation.x) * 5.0f * dt;
    t.translation.y = t.translation.y + (target.y - t.translation.y) * 5.0f * dt;
  }
  main->last_target = target;
}

void handle_window_resize(engine::EventReader<engine::window::WindowResized> resizes,
                          engine::Query<const engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows,
                          engine::Query<engine::render::OrthographicProjection&, engine::With<MainCamera>> cameras) {
  if (resizes.is_empty()) return;
  // The events serve only as a signal, and the size is read from the window itself. Several
  // resizes in one frame are thus handled once, and clearing them keeps the next frame from
  // repeating the work.
  resizes.clear();
  auto window = windows.single();
  if (!window) return;
  const float w = window->resolution.width, h = window->resolution.height;
  const std::optional<float> zoom = zoom_for(w, h);
  if (!zoom) return;  // a minimised (zero-size) window keeps the view it had
  // At 2732 × 1600 the zoom is 2 and the view 1366 × 800: a taller window shows more of the world
  // instead of stretching it.
  const float view_w = w / *zoom, view_h = h / *zoom;
  for (engine::Mut<engine::render::OrthographicProjection> projection : cameras) {
    projection->scaling_mode = engine::render::ScalingMode::fixed(view_w, view_h);
  }
  logger.info("Camera scaling: window {}x{}, world view {}x{}, scale factor {}", engine::display(w), engine::display(h),
              engine::display(view_w), engine::display(view_h), engine::display(*zoom));
}

void cleanup_camera(engine::Commands commands, engine::Query<engine::Entity, engine::With<MainCamera>> cameras) {
  for (engine::Entity camera : cameras) commands.entity(camera).despawn_recursive();
}

void CameraPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.insert_resource(engine::render::ClearColor{engine::render::Color::srgba(0.0f, 0.0f, 0.0f, 1.0f)});
  app.add_event<engine::window::WindowResized>();
  app.add_systems(engine::on_enter(AppState::Connected), spawn_camera);
  app.add_systems(engine::Update, engine::group(update_camera, handle_window_resize)
                                      .run_if(engine::in_state(AppState::Connected)));
  // Cleanup is tied to both states, so the camera goes whichever is entered first; a second run
  // finds none and does nothing.
  app.add_systems(engine::on_enter(AppState::Disconnected), cleanup_camera);
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup_camera);
}

}  // namespace game::camera
