/*
 * Draws debug shapes over the running game: collider outlines, the paths of chasing monsters, and
 * audio emitters with their listeners. F1 to F3 flip the flags in DebugVisualization, and each
 * drawing system returns at once while its flag is off. The drawing systems place the painter by
 * its transform, so they remember that transform and put it back when done. Other painter
 * settings, such as colour, thickness and hollow, carry over from one shape to the next until set
 * again.
 */
#include "game/render/debug/debug.hpp"

#include <cmath>

#include "engine/log/log.hpp"
#include "engine/math/quat.hpp"

namespace game::render::debug {
namespace {

inline constexpr engine::log::Logger logger{"game::render::debug"};

using engine::Transform;
using engine::Vec2;
using engine::Vec3;
using engine::render::Color;

const char* on_off(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

void toggle_debug_visualization(engine::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                                engine::ResMut<DebugVisualization> debug) {
  using engine::input::KeyCode;
  // just_pressed, not a test for a held key, so holding the key down doesn't flip the flag every
  // frame. The three checks are independent, so two keys pressed in the same frame both count.
  if (keys->just_pressed(KeyCode::F1)) {
    debug->show_colliders = !debug.get().show_colliders;
    logger.info("Collision boxes: {}", on_off(debug.get().show_colliders));
  }
  if (keys->just_pressed(KeyCode::F2)) {
    debug->show_paths = !debug.get().show_paths;
    logger.info("Path visualization: {}", on_off(debug.get().show_paths));
  }
  if (keys->just_pressed(KeyCode::F3)) {
    debug->show_audio_emitters = !debug.get().show_audio_emitters;
    logger.info("Audio emitter debug boxes: {}", on_off(debug.get().show_audio_emitters));
  }
}

Color collider_color(uint32_t layer) {
  // Compares the whole value and not single bits: a collider with layer 3 (1 and 2 together)
  // matches no case and is drawn white, as is layer 8.
  switch (layer) {
    case 1:
      return Color::srgba(0.2f, 0.8f, 1.0f, 1.0f);
    case 2:
      return Color::srgba(1.0f, 0.4f, 0.4f, 1.0f);
    case 4:
      return Color::srgba(1.0f, 0.8f, 0.2f, 1.0f);
    case 16:
      return Color::srgba(0.7f, 0.7f, 0.7f, 1.0f);
    case 32:
      return Color::srgba(0.1f, 0.1f, 0.1f, 1.0f);
    default:
      return Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);
  }
}

float outline_thickness(const engine::render::Camera* camera) {
  constexpr float kThickness = 0.05f;
  if (!camera || !camera->physical_viewport_size || (*camera->physical_viewport_size)[0] == 0) return kThickness;
  // World units covered by one physical pixel, so the outline stays at least a pixel wide when the
  // camera shows a large area. An area 1920 wide on 960 pixels gives 2.0, which is used; 24 on 960
  // gives 0.025, and the fixed 0.05 stands. The check above rules out division by zero.
  const float pixel = camera->area.width() / static_cast<float>((*camera->physical_viewport_size)[0]);
  // A NaN fails the first comparison and an infinity the second, so both end in the fixed
  // thickness.
  return pixel > kThickness && std::isfinite(pixel) ? pixel : kThickness;
}

void draw_colliders(engine::Query<const mechanics_core::collisions::Collider&, const Transform&> colliders,
                    engine::render::ShapePainter painter, engine::Res<DebugVisualization> debug,
                    engine::Query<const engine::render::Camera&, engine::With<engine::render::Camera2d>> cameras) {
  if (!debug->show_colliders) return;
  using mechanics_core::collisions::ColliderShape;
  const Transform remembered = painter.transform;
  auto camera = cameras.single();
  painter.hollow = true;
  // Worked out once for all colliders. Without a single 2D camera to go by, the fixed thickness is
  // used.
  painter.thickness = outline_thickness(camera ? &*camera : nullptr);
  for (auto [collider, transform] : colliders) {
    // Takes over the collider's whole transform, so the outline is drawn in the collider's own
    // space, with its turn and scale.
    painter.transform = transform;
    painter.color = collider_color(collider.layer);
    if (const auto* capsule = collider.shape.get_if<ColliderShape::Capsule>()) {
      const float r = capsule->radius;
      painter.corner_radii = {r, r, r, r};
      // A rectangle whose corners are rounded by the full radius is a capsule standing along its
      // local y axis. Radius 10 and half length 15 give 20 by 50, the length including both round
      // ends.
      painter.rect({2.0f * r, 2.0f * (r + capsule->half_length)});
    } else if (const auto* rectangle = collider.shape.get_if<ColliderShape::Rectangle>()) {
      // Set back to zero because the painter may still hold the radii of a capsule drawn earlier
      // in this loop.
      painter.corner_radii = {0.0f, 0.0f, 0.0f, 0.0f};
      // The shape holds half extents, hence the doubling.
      painter.rect({2.0f * rectangle->value.x, 2.0f * rectangle->value.y});
    } else if (const auto* circle = collider.shape.get_if<ColliderShape::Circle>()) {
      painter.circle(circle->value);
    }
  }
  painter.transform = remembered;
}

void draw_monster_paths(engine::render::ShapePainter painter,
                        engine::Query<const mechanics_core::monster::Monster&, const Transform&,
                                      const mechanics_core::monster::MonsterState&,
                                      const mechanics_core::monster::MonsterPath&>
                            monsters,
                        engine::Res<engine::Time<>> time, engine::Res<DebugVisualization> debug) {
  if (!debug->show_paths) return;
  const Transform remembered = painter.transform;
  const float t = time->elapsed_secs();
  constexpr float kHeight = 0.15f;
  const Color gold = Color::srgba(1.0f, 0.85f, 0.0f, 1.0f);
  for (auto [monster, transform, state, path] : monsters) {
    (void)monster;
    const std::size_t n = path.path.size();
    // Besides choosing the chasing monsters, this guards the indexing below: an empty path or a
    // target index past the end is skipped, so path[i] exists and n - 1 can't wrap.
    if (state != mechanics_core::monster::MonsterState::Chasing || n == 0 || path.current_target_idx >= n) continue;
    const std::size_t i = static_cast<std::size_t>(path.current_target_idx);
    // The monster's own z is dropped; the markers are all drawn at kHeight.
    const Vec2 p = transform.translation.truncate();
    const Vec2 target = path.path[i];

    // Pulse ring on the monster.
    painter.transform = Transform::from_xyz(p.x, p.y, kHeight);
    painter.color = Color::srgba(1.0f, 0.3f, 0.3f, 0.8f);
    painter.hollow = true;
    // Swings between 0.8 and 2.0, since the sine moves the factor between 0.4 and 1.0. One pulse
    // takes 2π/5, about 1.26 seconds.
    painter.thickness = 2.0f * (0.7f + 0.3f * std::sin(5.0f * t));
    painter.circle(10.0f);
    // The line to the current target, and the target's disc.
    painter.color = gold;
    painter.thickness = 3.0f;
    painter.cap = engine::render::Cap::Round;
    // The painter stands on the monster without any turn, so the end point is an offset. From
    // (100, 50) to a target at (130, 90) it is (30, 40).
    painter.line(Vec3::zero(), Vec3::from(target - p, 0.0f));
    painter.transform = Transform::from_xyz(target.x, target.y, kHeight);
    painter.color = Color::srgba(0.0f, 1.0f, 0.0f, 0.9f);
    painter.hollow = false;
    painter.circle(8.0f);
    // The rest of the path: lines between later waypoints, and a diamond on each.
    for (std::size_t k = i + 1; k < n; ++k) {
      const Vec2 w = path.path[k];
      // The last waypoint has no next one to draw a line to, and reading path[k + 1] there would
      // run past the end; it still gets its diamond.
      if (k < n - 1) {
        painter.transform = Transform::from_xyz(w.x, w.y, kHeight);
        painter.color = gold;
        painter.thickness = 2.0f;
        // From this waypoint to the next: the painter stands on this one.
        painter.line(Vec3::zero(), Vec3::from(path.path[k + 1] - w, 0.0f));
      }
      painter.transform = Transform::from_xyz(w.x, w.y, kHeight);
      painter.color = gold;
      painter.hollow = true;
      painter.thickness = 1.0f;
      painter.ngon(4.0f, 6.0f);
    }
    // Heading for the destination itself: a turning cross in a ring.
    if (i == n - 1) {
      // Turns 1.5 radians a second, a full turn in about 4.2 seconds. The angle comes from the
      // elapsed time, so nothing has to be stored between frames.
      painter.transform = Transform::from_xyz(target.x, target.y, kHeight)
                              .with_rotation(engine::Quat::from_rotation_z(1.5f * t));
      painter.color = Color::srgba(1.0f, 0.0f, 0.0f, 0.7f);
      painter.hollow = true;
      painter.thickness = 1.5f;
      painter.line({-15.0f, 0.0f, 0.0f}, {15.0f, 0.0f, 0.0f});
      painter.line({0.0f, -15.0f, 0.0f}, {0.0f, 15.0f, 0.0f});
      painter.circle(12.0f);
    }
    painter.transform = remembered;
  }
  painter.transform = remembered;
}

void draw_audio_emitters(engine::Query<const Transform&, const engine::audio::AudioPlayer&> emitters,
                         engine::Query<const Transform&, const engine::audio::SpatialListener&> listeners,
                         engine::Query<const engine::audio::AudioSink&> sinks, engine::render::ShapePainter painter,
                         engine::Res<DebugVisualization> debug) {
  if (!debug->show_audio_emitters) return;
  const Transform remembered = painter.transform;
  bool active = false;
  // One flag for the whole scene: if any sink has something queued, all emitters are drawn in the
  // active colours. The colour therefore doesn't tell which emitter is sounding.
  for (const engine::audio::AudioSink& sink : sinks) active = active || sink.len() > 0;
  for (auto [transform, player] : emitters) {
    (void)player;
    // The emitter's scale applies to the rings too, so the radii below are in its local units.
    painter.transform = transform;
    painter.color = active ? Color::srgba(0.0f, 0.8f, 0.8f, 0.3f) : Color::srgba(0.5f, 0.5f, 0.5f, 0.2f);
    painter.hollow = true;
    painter.thickness = 1.0f;
    painter.circle(150.0f);
    painter.color = active ? Color::srgba(0.0f, 1.0f, 1.0f, 0.7f) : Color::srgba(0.5f, 0.5f, 0.5f, 0.5f);
    painter.hollow = false;
    painter.circle(5.0f);
    painter.color = Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);
    painter.hollow = true;
    painter.thickness = 1.5f;
    painter.circle(8.0f);
  }
  for (auto [transform, listener] : listeners) {
    painter.transform = transform;
    painter.color = Color::srgba(1.0f, 0.5f, 0.0f, 0.6f);
    painter.hollow = true;
    painter.thickness = 2.0f;
    painter.circle(10.0f);
    // The ears where they sit, the listener's turn and scale left out.
    painter.transform = Transform::from_translation(transform.translation + listener.left_ear);
    painter.color = Color::srgba(1.0f, 0.0f, 0.0f, 0.8f);
    painter.hollow = false;
    painter.circle(3.0f);
    painter.transform = Transform::from_translation(transform.translation + listener.right_ear);
    painter.color = Color::srgba(0.0f, 1.0f, 0.0f, 0.8f);
    painter.circle(3.0f);
    // The line between them turns with the listener.
    painter.transform = transform;
    painter.color = Color::srgba(1.0f, 0.5f, 0.0f, 0.4f);
    painter.thickness = 1.0f;
    // The ear offsets are used as they are, because the painter's transform already adds the
    // listener's position. The line meets both discs when the listener has no turn and a scale of
    // 1.
    painter.line(listener.left_ear, listener.right_ear);
  }
  painter.transform = remembered;
}

void CollisionDebugPlugin::build(engine::App& app) {
  app.init_resource<DebugVisualization>();
  app.add_systems(engine::Update, engine::group(draw_monster_paths, draw_colliders, draw_audio_emitters));
  // Added apart from the drawing systems with no order given between them, so a key press may show
  // in the same frame or in the next. No run condition is set, so the keys aren't tied to an app
  // state here.
  app.add_systems(engine::Update, toggle_debug_visualization);
}

}  // namespace game::render::debug
