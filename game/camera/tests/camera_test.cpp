// The in-match camera: its life with the screen state, following the player, and the zoom.

#include <gtest/gtest.h>

#include "core/state/app_state.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/render/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "engine/window/window.hpp"
#include "game/camera/camera.hpp"

namespace game::camera {
namespace {

using mechanics_core::state::AppState;
using engine::Transform;
using engine::Vec3;

// Fixture with one app per test, starting in Menu with a single 1366x768 primary window. Tests
// drive it by queuing a state or a resize and then running updates, so a result can be read only
// after the update that handles it.
class CameraTest : public ::testing::Test {
 protected:
  CameraTest() {
    // Every update advances the clock by exactly 100 ms, so the distance the camera glides per
    // frame is the same on any machine.
    app_.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(100)));
    app_.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                     engine::asset::AssetPlugin{"."}, engine::StatesPlugin{}, engine::render::Render2dPlugin{});
    app_.insert_state(AppState::Menu);
    app_.add_plugins(CameraPlugin{});
    engine::window::Window window;
    window.resolution.set(1366, 768);
    // The entity is kept because a resize must change this very window and name it in its event.
    window_ = app_.world().spawn(window, engine::window::PrimaryWindow{});
  }

  void enter(AppState state) {
    // Setting the next state only queues it; the update that follows makes the transition and runs
    // the enter and exit systems.
    app_.world().resource_mut<engine::NextState<AppState>>()->set(state);
    app_.update();
  }
  engine::Entity camera() {
    engine::Query<engine::Entity, engine::With<MainCamera>> cameras(app_.world());
    // single() has a value only when exactly one camera exists, so every helper built on this one
    // also checks for a missing or doubled camera.
    auto one = cameras.single();
    EXPECT_TRUE(one.has_value());
    return one ? *one : engine::Entity{};
  }
  std::size_t cameras() { return engine::Query<engine::Entity, engine::With<MainCamera>>(app_.world()).count(); }
  Vec3 camera_at() { return app_.world().get<Transform>(camera())->translation; }
  engine::Entity player(Vec3 at) {
    return app_.world().spawn(Transform::from_translation(at), mechanics_core::network::LocalPlayer{});
  }
  void resize(float w, float h) {
    // The window component and the event change together: the event tells that a resize happened,
    // the component holds the size that counts.
    app_.world().get_mut<engine::window::Window>(window_)->resolution.set(w, h);
    app_.world().send_event(engine::window::WindowResized{window_, w, h});
  }
  engine::render::ScalingMode mode() { return app_.world().get<engine::render::OrthographicProjection>(camera())->scaling_mode; }

  engine::App app_;
  engine::Entity window_;
};

TEST_F(CameraTest, OneCameraPerMatchFromConnectedToDisconnecting) {
  enter(AppState::Menu);
  EXPECT_EQ(cameras(), 0u);
  // The sink is created after the Menu step, so the count covers only what is logged from entering
  // Connected on.
  engine::log::CaptureSink log;
  enter(AppState::Connected);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Spawning camera"), 1u);
  ASSERT_EQ(cameras(), 1u);
  const auto* projection = app_.world().get<engine::render::OrthographicProjection>(camera());
  EXPECT_EQ(projection->scaling_mode, engine::render::ScalingMode::fixed(1366, 768));
  EXPECT_EQ(projection->near, -1000.0f);
  EXPECT_EQ(projection->far, 1000.0f);
  EXPECT_EQ(camera_at(), Vec3::zero());
  EXPECT_EQ(*app_.world().get<MainCamera>(camera()), MainCamera{});
  enter(AppState::Disconnecting);
  EXPECT_EQ(cameras(), 0u);
  // The second match is left straight to Disconnected, without Disconnecting in between; both ways
  // out must remove the camera.
  enter(AppState::Connected);
  enter(AppState::Disconnected);
  EXPECT_EQ(cameras(), 0u);
  enter(AppState::Menu);
  enter(AppState::Connected);
  EXPECT_EQ(cameras(), 1u) << "leaving a match and entering the next leaves exactly one camera";
  EXPECT_EQ(app_.world().resource<engine::render::ClearColor>().color, engine::render::Color::srgba(0, 0, 0, 1));
}

TEST_F(CameraTest, FollowsThePlayerSmoothlyAndJumpsPastTheSnapDistance) {
  enter(AppState::Connected);
  // Within 100 units of the origin on the first frame: a glide, 5 × 0.1 = half the way per frame.
  engine::Entity p = player({80, 0, 7});
  app_.update();
  EXPECT_FLOAT_EQ(camera_at().x, 40.0f);
  EXPECT_FLOAT_EQ(camera_at().z, 0.0f) << "the camera's depth never changes";
  EXPECT_EQ(app_.world().get<MainCamera>(camera())->last_target, (Vec3{80, 0, 7}));
  // Each frame covers half of the remaining gap: 0 to 40 of 80, then 40 + (80 - 40) / 2 = 60.
  app_.update();
  EXPECT_FLOAT_EQ(camera_at().x, 60.0f);
  // A move of exactly 100 units is still followed smoothly.
  app_.world().get_mut<Transform>(p)->translation = {180, 0, 7};
  // The jump is decided by how far the target moved since last_target, not by the gap to the
  // camera. The player went from 80 to 180, which is 100, while the camera at 60 was 120 behind;
  // it still glides, to 60 + 120 / 2 = 120.
  app_.update();
  EXPECT_FLOAT_EQ(camera_at().x, 120.0f);
  // A teleport beyond 100 units: the camera jumps.
  app_.world().get_mut<Transform>(p)->translation = {180, 100.5f, 7};
  // The target moved 100.5 units, just over the limit. A glide would have ended at x 150 and y
  // 50.25, so the exact match below proves the jump. Depth stays 0 although the player is at 7.
  app_.update();
  EXPECT_EQ(camera_at(), (Vec3{180, 100.5f, 0}));
}

TEST_F(CameraTest, WithoutExactlyOneLocalPlayerOrCameraNothingMoves) {
  enter(AppState::Connected);
  app_.update();
  EXPECT_EQ(camera_at(), Vec3::zero());
  // Two local players leave no single target, so the camera stays where it was instead of picking
  // one.
  player({50, 50, 0});
  player({-50, 50, 0});
  app_.update();
  EXPECT_EQ(camera_at(), Vec3::zero());
  // A second camera: neither moves.
  engine::Query<engine::Entity, engine::With<mechanics_core::network::LocalPlayer>> players(app_.world());
  // Removing one of the two players makes the target unique again, so the second camera is the
  // only thing left that can hold back the movement.
  app_.world().despawn(*players.begin());
  app_.world().spawn(engine::render::camera_2d(), MainCamera{});
  app_.update();
  engine::Query<const Transform&, engine::With<MainCamera>> all(app_.world());
  for (const Transform& t : all) EXPECT_EQ(t.translation, Vec3::zero());
}

TEST_F(CameraTest, TheZoomIsAWholeNumberFromTheWindowSize) {
  struct Case {
    float w, h, zoom;
  };
  // The zoom is the smaller of width / 1366 and height / 768, rounded to the nearest whole number
  // and at least 1. For 2050x1152 the smaller ratio is exactly 1.5 and rounds up to 2; for
  // 2048x1152 it is 1.4993 and gives 1. For 4000x768 the height ratio of 1 wins over 2.93.
  const Case cases[] = {{1366, 768, 1},  {1920, 1080, 1}, {2560, 1440, 2}, {2732, 1536, 2},   {2050, 1152, 2},
                        {2048, 1152, 1}, {682, 384, 1},   {300, 200, 1},   {1, 1, 1},         {5464, 3072, 4},
                        {4000, 768, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(zoom_for(c.w, c.h), c.zoom);
  }
  // A zero or NaN side gives no zoom at all, so callers must test for a value before dividing by
  // it.
  EXPECT_FALSE(zoom_for(0, 768).has_value());
  EXPECT_FALSE(zoom_for(1366, std::nanf("")).has_value());
}

TEST_F(CameraTest, AResizeShowsTheWindowAtTheWholeNumberZoom) {
  enter(AppState::Connected);
  app_.update();
  EXPECT_EQ(mode(), engine::render::ScalingMode::fixed(1366, 768)) << "until a resize, the fixed view is stretched";
  engine::log::CaptureSink log;
  resize(2560, 1440);
  app_.update();
  // Zoom 2 halves the window: 2560 / 2 = 1280 and 1440 / 2 = 720 world units.
  EXPECT_EQ(mode(), engine::render::ScalingMode::fixed(1280, 720));
  EXPECT_TRUE(log.contains("Camera scaling: window 2560x1440, world view 1280x720, scale factor 2"));
  resize(300, 200);
  app_.update();
  // The zoom never drops below 1, so a window smaller than the fixed view shows fewer world units,
  // one per pixel.
  EXPECT_EQ(mode(), engine::render::ScalingMode::fixed(300, 200));
  // Several resizes in a frame: one recalculation from the window's final size.
  log.clear();
  resize(1000, 1000);
  resize(1920, 1080);
  // Both events are handled in this one update, and the single message shows that they are not
  // worked through one by one.
  app_.update();
  EXPECT_EQ(log.messages(engine::log::Level::Info, "game::camera").size(), 1u);
  EXPECT_EQ(mode(), engine::render::ScalingMode::fixed(1920, 1080));
  // A minimised window (zero size) changes nothing.
  resize(0, 0);
  app_.update();
  EXPECT_EQ(mode(), engine::render::ScalingMode::fixed(1920, 1080));
  // Resizes outside a match are not looked at later.
  enter(AppState::Disconnecting);
  resize(2732, 1536);
  app_.update(3);
  enter(AppState::Connected);
  app_.update();
  // The new match has a new camera, which starts with the fixed view and not with the 1920x1080 of
  // the match before.
  EXPECT_EQ(mode(), engine::render::ScalingMode::fixed(1366, 768));
}

}  // namespace
}  // namespace game::camera
