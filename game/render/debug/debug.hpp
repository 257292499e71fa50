#pragma once
// The developer overlay, drawn over the world with the vector-shape painter and switched with the
// function keys on every screen: F1 collider outlines (coloured by collision layer), F2 the paths
// of chasing monsters, F3 every sound entity with its range, and the listener with its two ears.
// All three start off and are never saved.

#include "core/collisions/collider.hpp"
#include "core/monster/components.hpp"
#include "engine/app/app.hpp"
#include "engine/audio/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/devices.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/color.hpp"
#include "engine/render/painter.hpp"
#include "engine/time/clock.hpp"

namespace game::render::debug {

struct DebugVisualization {
  bool show_colliders = false;      // F1
  bool show_audio_emitters = false;  // F3
  bool show_paths = false;          // F2
};

// Each frame: F1, F2 and F3 pressed in this frame (not held) switch their overlay, each logged at
// INFO as "Collision boxes: ON", "Path visualization: OFF", "Audio emitter debug boxes: ON", in
// that order.
void toggle_debug_visualization(engine::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                                engine::ResMut<DebugVisualization> debug);

// The outline colour of a collision layer (the whole value: 1 players, 2 monsters, 4 melee hit
// sensors, 16 walls, 32 portals and revive areas; anything else white).
engine::render::Color collider_color(uint32_t layer);

// The outlines are 0.05 world units thick, and never thinner than one pixel of the 2D camera (a
// thinner stroke would fall between the pixels and not be seen at all).
void draw_colliders(engine::Query<const mechanics_core::collisions::Collider&, const engine::Transform&> colliders,
                    engine::render::ShapePainter painter, engine::Res<DebugVisualization> debug,
                    engine::Query<const engine::render::Camera&, engine::With<engine::render::Camera2d>> cameras);

// The thickness of a collider outline: 0.05 world units, or one pixel of the camera when that is
// more (the camera's shown width over its width in physical pixels; unknown: 0.05).
float outline_thickness(const engine::render::Camera* camera);

void draw_monster_paths(engine::render::ShapePainter painter,
                        engine::Query<const mechanics_core::monster::Monster&, const engine::Transform&,
                                      const mechanics_core::monster::MonsterState&,
                                      const mechanics_core::monster::MonsterPath&>
                            monsters,
                        engine::Res<engine::Time<>> time, engine::Res<DebugVisualization> debug);

void draw_audio_emitters(engine::Query<const engine::Transform&, const engine::audio::AudioPlayer&> emitters,
                         engine::Query<const engine::Transform&, const engine::audio::SpatialListener&> listeners,
                         engine::Query<const engine::audio::AudioSink&> sinks, engine::render::ShapePainter painter,
                         engine::Res<DebugVisualization> debug);

struct CollisionDebugPlugin {
  void build(engine::App& app);
};

}  // namespace game::render::debug
