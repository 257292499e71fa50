// The developer overlay: F1–F3 switch it with their log lines; collider outlines, monster paths and
// sound emitters are drawn as the painter's shapes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/audio/null_backend.hpp"
#include "engine/input/devices.hpp"
#include "engine/log/log.hpp"
#include "game/render/debug/debug.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render::debug {
namespace {

using engine::Transform;
using engine::Vec2;
using engine::Vec3;
using engine::render::Color;
using engine::input::KeyCode;
using mechanics_core::collisions::Collider;
using mechanics_core::collisions::ColliderShape;

struct Box {
  Vec2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vec2 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  Vec2 size() const { return max - min; }
  Vec2 centre() const { return (min + max) * 0.5f; }
};

class DebugTest : public ::testing::Test {
 protected:
  DebugTest() { r_.app.add_plugins(engine::input::InputPlugin{}); }

  const engine::render::ShapeBuffer& shapes() { return r_.world().resource<engine::render::ShapeBuffer>(); }
  Box box(std::size_t shape) {
    const auto& s = shapes().shapes.at(shape);
    Box b;
    for (uint32_t i = 0; i < s.vertex_count; ++i) {
      const Vec2 v = shapes().vertices[s.first_vertex + i];
      b.min = {std::min(b.min.x, v.x), std::min(b.min.y, v.y)};
      b.max = {std::max(b.max.x, v.x), std::max(b.max.y, v.y)};
    }
    return b;
  }
  // The least distance of the shape's points from a point.
  float nearest(std::size_t shape, Vec2 to) {
    const auto& s = shapes().shapes.at(shape);
    float best = std::numeric_limits<float>::max();
    for (uint32_t i = 0; i < s.vertex_count; ++i) best = std::min(best, std::sqrt(shapes().vertices[s.first_vertex + i].distance_squared(to)));
    return best;
  }
  Color color(std::size_t shape) { return shapes().shapes.at(shape).color; }
  void press(KeyCode key, bool down = true) { r_.world().send_event(engine::input::KeyboardInput{key, down}); }
  DebugVisualization& flags() { return *r_.world().resource_mut<DebugVisualization>(); }

  fixture::RenderApp r_;
};

TEST_F(DebugTest, TheKeysSwitchTheOverlaysWithTheirLogLines) {
  engine::log::CaptureSink log;
  engine::log::set_filter("error,game::render::debug=info");
  r_.world().spawn(Collider{ColliderShape::Circle{5.0f}, 1, 0x1b, false}, Transform::identity());
  r_.app.update();
  EXPECT_TRUE(shapes().shapes.empty()) << "all overlays start off";

  press(KeyCode::F1);
  r_.app.update();
  EXPECT_EQ(log.messages(engine::log::Level::Info, "game::render::debug"), std::vector<std::string>{"Collision boxes: ON"});
  r_.app.update();  // held: no second switch
  EXPECT_EQ(shapes().shapes.size(), 1u);

  log.clear();
  press(KeyCode::F1, false);
  press(KeyCode::F3);
  r_.app.update();
  press(KeyCode::F1);
  r_.app.update();
  EXPECT_EQ(log.messages(engine::log::Level::Info, "game::render::debug"),
            (std::vector<std::string>{"Audio emitter debug boxes: ON", "Collision boxes: OFF"}));
  r_.app.update();
  EXPECT_TRUE(shapes().shapes.empty());

  // Pressed in one frame: both switch, the collision line first.
  log.clear();
  press(KeyCode::F1, false);
  press(KeyCode::F3, false);
  r_.app.update();
  press(KeyCode::F3);
  press(KeyCode::F2);
  press(KeyCode::F1);
  r_.app.update();
  EXPECT_EQ(log.messages(engine::log::Level::Info, "game::render::debug"),
            (std::vector<std::string>{"Collision boxes: ON", "Path visualization: ON", "Audio emitter debug boxes: OFF"}));
  EXPECT_TRUE(flags().show_colliders);
  EXPECT_TRUE(flags().show_paths);
  EXPECT_FALSE(flags().show_audio_emitters);
  engine::log::set_filter("error");
}

TEST_F(DebugTest, CollidersAreOutlinedInTheirLayersColours) {
  struct Case {
    uint32_t layer;
    Color color;
  };
  const std::vector<Case> cases = {
      {1, Color::srgba(0.2f, 0.8f, 1.0f, 1.0f)},  {2, Color::srgba(1.0f, 0.4f, 0.4f, 1.0f)},
      {4, Color::srgba(1.0f, 0.8f, 0.2f, 1.0f)},  {16, Color::srgba(0.7f, 0.7f, 0.7f, 1.0f)},
      {32, Color::srgba(0.1f, 0.1f, 0.1f, 1.0f)}, {3, Color::linear_rgba(1, 1, 1, 1)},  // players and monsters together
      {64, Color::linear_rgba(1, 1, 1, 1)},       {256, Color::linear_rgba(1, 1, 1, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(collider_color(c.layer), c.color) << c.layer;
}

// Outlines are 0.05 world units thick unless that is less than a pixel of the camera, which would
// not be seen at all: then they are a pixel wide.
TEST_F(DebugTest, OutlinesAreNeverThinnerThanAPixel) {
  struct Case {
    const char* camera;
    float shown_width;
    std::optional<std::array<uint32_t, 2>> pixels;
    float thickness;
  };
  const std::vector<Case> cases = {
      {"zoom 1", 1366.0f, std::array<uint32_t, 2>{1366, 768}, 1.0f},
      {"zoom 2", 1280.0f, std::array<uint32_t, 2>{2560, 1440}, 0.5f},
      {"zoomed in beyond twenty pixels a unit", 50.0f, std::array<uint32_t, 2>{2000, 1000}, 0.05f},
      {"no viewport yet", 1366.0f, std::nullopt, 0.05f},
  };
  for (const Case& c : cases) {
    engine::render::Camera camera;
    camera.area = {{0, 0}, {c.shown_width, 100}};
    camera.physical_viewport_size = c.pixels;
    EXPECT_FLOAT_EQ(outline_thickness(&camera), c.thickness) << c.camera;
  }
  EXPECT_FLOAT_EQ(outline_thickness(nullptr), 0.05f);
}

TEST_F(DebugTest, ShapesFollowTheirEntityAndCapsulesAreRoundedRectangles) {
  flags().show_colliders = true;
  r_.world().spawn(Collider{ColliderShape::Capsule{5.0f, 10.0f}, 1, 0, false}, Transform::from_xyz(100, 50, 2));
  r_.world().spawn(Collider{ColliderShape::Rectangle{Vec2{20, 8}}, 16, 0, false}, Transform::from_xyz(-40, 0, 0));
  r_.world().spawn(Collider{ColliderShape::Circle{12.0f}, 32, 0, true}, Transform::from_xyz(0, -30, 0).with_scale({2, 2, 1}));
  r_.app.update();
  ASSERT_EQ(shapes().shapes.size(), 3u);
  // The capsule: a 10 × 30 outline (0.05 thick) around the entity, its corners rounded by 5.
  const Box capsule = box(0);
  EXPECT_NEAR(capsule.size().x, 10.05f, 0.01f);
  EXPECT_NEAR(capsule.size().y, 30.05f, 0.05f);  // its round ends are polygons
  EXPECT_NEAR(capsule.centre().x, 100.0f, 0.01f);
  EXPECT_NEAR(capsule.centre().y, 50.0f, 0.01f);
  EXPECT_FLOAT_EQ(shapes().shapes[0].z, 2.0f);
  EXPECT_GT(nearest(0, {105, 65}), 1.0f) << "no square corner";
  // The wall drawn after it keeps square corners.
  const Box wall = box(1);
  EXPECT_NEAR(wall.size().x, 40.05f, 0.01f);
  EXPECT_NEAR(wall.size().y, 16.05f, 0.01f);
  EXPECT_LT(nearest(1, {-20, 8}), 0.05f);
  EXPECT_EQ(color(1), Color::srgba(0.7f, 0.7f, 0.7f, 1.0f));
  // The circle scaled with its entity.
  EXPECT_NEAR(box(2).size().x, 48.1f, 0.5f);
}

TEST_F(DebugTest, AChasingMonsterShowsItsWayAndItsDestination) {
  flags().show_paths = true;
  using mechanics_core::monster::MonsterPath;
  using mechanics_core::monster::MonsterState;
  auto spawn = [&](MonsterState state, std::vector<Vec2> path, uint64_t target) {
    MonsterPath p;
    p.path = std::move(path);
    p.current_target_idx = target;
    return r_.world().spawn(mechanics_core::monster::Monster{1}, Transform::from_xyz(0, 0, -6.9f), state, p);
  };
  // Left out: not chasing, a used-up path, no path.
  spawn(MonsterState::Attacking, {{10, 0}}, 0);
  spawn(MonsterState::Chasing, {{10, 0}, {20, 0}}, 2);
  spawn(MonsterState::Chasing, {}, 0);
  r_.app.update();  // the first frame: the clock reads 0
  EXPECT_TRUE(shapes().shapes.empty());

  // Heading for the destination: ring, line, target disc, then the cross and its ring.
  const engine::Entity last = spawn(MonsterState::Chasing, {{50, 0}, {100, 0}}, 1);
  r_.app.update();
  const Color gold = Color::srgba(1.0f, 0.85f, 0.0f, 1.0f);
  ASSERT_EQ(shapes().shapes.size(), 6u);
  EXPECT_EQ(color(0), Color::srgba(1.0f, 0.3f, 0.3f, 0.8f));
  EXPECT_EQ(color(1), gold);
  EXPECT_EQ(color(2), Color::srgba(0.0f, 1.0f, 0.0f, 0.9f));
  for (std::size_t i : {3u, 4u, 5u}) EXPECT_EQ(color(i), Color::srgba(1.0f, 0.0f, 0.0f, 0.7f)) << i;
  for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(shapes().shapes[i].z, 0.15f) << i;
  EXPECT_NEAR(box(1).max.x, 100.0f + 1.5f, 0.01f);  // the line reaches the target (round cap)
  EXPECT_NEAR(box(2).centre().x, 100.0f, 0.01f);
  EXPECT_NEAR(box(5).size().x, 24.0f + 1.5f, 0.2f);  // the cross's ring

  // Heading for an earlier waypoint: diamonds on the later ones with lines between, no cross.
  r_.world().despawn(last);
  spawn(MonsterState::Chasing, {{0, 40}, {0, 80}, {30, 80}, {30, 120}}, 1);
  r_.app.update();
  ASSERT_EQ(shapes().shapes.size(), 6u);  // ring, line, disc, then the line from waypoint 2 to 3 and two diamonds
  // Waypoint lines lie between their waypoints.
  const Box first = box(3);
  EXPECT_NEAR(first.min.x, 30.0f - 1.0f, 0.01f);
  EXPECT_NEAR(first.max.x, 30.0f + 1.0f, 0.01f);
  EXPECT_NEAR(first.min.y, 80.0f - 1.0f, 0.01f);
  EXPECT_NEAR(first.max.y, 120.0f + 1.0f, 0.01f);
  for (std::size_t i = 0; i < shapes().shapes.size(); ++i) EXPECT_NE(color(i), Color::srgba(1.0f, 0.0f, 0.0f, 0.7f)) << i;
}

TEST_F(DebugTest, ThePulseRingIsOnePointFourThickAtTimeZero) {
  flags().show_paths = true;
  mechanics_core::monster::MonsterPath p;
  p.path = {{60, 0}};
  r_.world().spawn(mechanics_core::monster::Monster{1}, Transform::identity(), mechanics_core::monster::MonsterState::Chasing, p);
  r_.app.update();
  ASSERT_FALSE(shapes().shapes.empty());
  EXPECT_NEAR(box(0).size().x, 2.0f * (10.0f + 0.7f), 0.1f);  // 0.8 or 2.0 thick would be 21.2 or 22
}

TEST_F(DebugTest, EmittersTurnCyanWhileAnySinkPlaysAndTheListenerShowsItsEars) {
  flags().show_audio_emitters = true;
  auto output = std::make_shared<engine::audio::NullBackend>([] { return engine::Duration::zero(); });
  r_.world().spawn(Transform::from_xyz(10, 0, 0), engine::audio::AudioPlayer{});
  r_.app.update();
  ASSERT_EQ(shapes().shapes.size(), 3u);
  EXPECT_EQ(color(0), Color::srgba(0.5f, 0.5f, 0.5f, 0.2f));
  EXPECT_EQ(color(1), Color::srgba(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(color(2), Color::linear_rgba(1, 1, 1, 1));
  EXPECT_NEAR(box(0).size().x, 301.0f, 0.01f);  // the 150 range ring

  // A sink elsewhere (an entity that is no emitter) with a sound queued: every emitter is active.
  engine::audio::AudioSource one_second;
  one_second.samples = std::make_shared<const std::vector<int16_t>>(44100, 0);
  const auto voice = output->play({one_second, true, 1.0f, false, {}});
  r_.world().spawn(engine::audio::AudioSink(output, voice, 1.0f, false));
  // A listener turned a quarter round.
  r_.world().spawn(Transform::from_xyz(0, 100, 0).with_rotation(engine::Quat::from_rotation_z(static_cast<float>(M_PI / 2))),
                   engine::audio::SpatialListener{{-175, 0, 0}, {175, 0, 0}});
  r_.app.update();
  ASSERT_EQ(shapes().shapes.size(), 7u);
  EXPECT_EQ(color(0), Color::srgba(0.0f, 0.8f, 0.8f, 0.3f));
  EXPECT_EQ(color(1), Color::srgba(0.0f, 1.0f, 1.0f, 0.7f));
  // Ears where their offsets put them, unturned; the line between them turned with the listener.
  EXPECT_NEAR(box(4).centre().x, -175.0f, 0.01f);
  EXPECT_NEAR(box(4).centre().y, 100.0f, 0.01f);
  EXPECT_EQ(color(4), Color::srgba(1.0f, 0.0f, 0.0f, 0.8f));
  EXPECT_NEAR(box(5).centre().x, 175.0f, 0.01f);
  EXPECT_NEAR(box(6).size().x, 1.0f, 0.01f);
  EXPECT_NEAR(box(6).size().y, 351.0f, 0.01f);
}

}  // namespace
}  // namespace game::render::debug
