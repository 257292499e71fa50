/*
 * Builds the overlay's scene from inside the running app: stage is called every frame and does
 * nothing until the match is connected and the walls exist. It then places the camera, the monster
 * and the sound relative to one chosen wall, sends the key presses, and sets the flag that stops
 * later frames from repeating it.
 */
#include "game/main/debug_scene.hpp"

#include <algorithm>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/map/membership.hpp"
#include "core/monster/components.hpp"
#include "core/state/app_state.hpp"
#include "engine/audio/components.hpp"
#include "engine/input/devices.hpp"
#include "game/camera/camera.hpp"

namespace game {
namespace {

using mechanics_core::state::AppState;

struct Stage {
  bool staged = false;
};

void stage(engine::World& world) {
  // The resource is dereferenced unchecked, so it must be inserted before this system first runs.
  Stage& s = *world.resource_ptr<Stage>();
  if (s.staged || world.resource<engine::State<AppState>>().get() != AppState::Connected) return;
  // The meadow's walls; the camera goes where most of them stand within a screen.
  namespace c = mechanics_core::collisions;
  std::vector<engine::Vec2> walls;
  for (auto [collider, transform, map] :
       engine::Query<const c::Collider&, const engine::Transform&, const mechanics_core::map::MapMarker&>(world)) {
    if (collider.layer == c::layers::kWall && map.value.starts_with("bo_grass")) walls.push_back(transform.translation.truncate());
  }
  // Returning without setting the flag makes the next frame try again.
  if (walls.empty()) return;
  engine::Vec2 best = walls.front();
  std::size_t most = 0;
  for (engine::Vec2 w : walls) {
    // Counts the walls within a 1000 by 560 box centred on this one. The wall counts itself, so
    // the first candidate always beats zero, and a tie keeps the earlier wall.
    const auto near = static_cast<std::size_t>(std::count_if(walls.begin(), walls.end(), [&](engine::Vec2 o) {
      return std::abs(o.x - w.x) < 500.0f && std::abs(o.y - w.y) < 280.0f;
    }));
    if (near > most) {
      most = near;
      best = w;
    }
  }
  for (engine::Mut<engine::Transform> transform : engine::Query<engine::Transform&, engine::With<camera::MainCamera>>(world)) {
    // Only x and y move; the camera keeps its own depth.
    transform->translation = engine::Vec3::from(best, transform.get().translation.z);
  }
  // A chasing monster on its way round the wall, and a sound beside it.
  mechanics_core::monster::MonsterPath path;
  path.path = {best + engine::Vec2{-260, 120}, best + engine::Vec2{-120, 160}, best + engine::Vec2{60, 160},
               best + engine::Vec2{220, 60}};
  // Indices start at 0, so the monster heads for the second point, best + (-120, 160).
  path.current_target_idx = 1;
  const engine::Vec2 at = best + engine::Vec2{-330, 40};
  world.spawn(mechanics_core::monster::Monster{1}, engine::Transform::from_xyz(at.x, at.y, -6.9f),
              mechanics_core::monster::MonsterState::Chasing, path,
              c::Collider{c::ColliderShape::Capsule{16.0f, 8.0f}, c::layers::kMonster, 0x1b, false});
  world.spawn(engine::Transform::from_xyz(best.x + 250, best.y - 150, 0.0f), engine::audio::AudioPlayer{});
  for (auto key : {engine::input::KeyCode::F1, engine::input::KeyCode::F2, engine::input::KeyCode::F3}) {
    world.send_event(engine::input::KeyboardInput{key, true});
  }
  s.staged = true;
}

}  // namespace

void add_debug_overlay_scene(engine::App& app) {
  app.insert_resource(Stage{});
  app.add_systems(engine::Update, stage);
}

}  // namespace game
