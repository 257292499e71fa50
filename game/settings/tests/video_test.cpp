// apply_video_settings: the first application, changes, nothing for equal values, and windows.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/settings/plugin.hpp"

namespace game::settings {
namespace {

using engine::frame_pace::FramePaceSettings;
using engine::frame_pace::Limiter;
using engine::window::PresentMode;
using engine::window::Window;
using engine::window::WindowMode;

// Fixture with one app that runs apply_video_settings in Update. A test changes the settings with
// set(), steps frames with update(), then checks the window, the limiter and the log.
struct VideoApp : ::testing::Test {
  engine::App app;
  // The process id and the test's name keep tests that run at the same time out of each other's
  // settings file.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("video-" + std::to_string(::getpid()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::log::CaptureSink logs;

  VideoApp() {
    std::filesystem::remove_all(dir);
    Window primary;
    // Differs from the 1366x768 of the default settings, so a size that was left alone can be told
    // from one that was applied.
    primary.resolution.set(800.0f, 600.0f);
    app.add_plugins(engine::window::WindowPlugin{.primary_window = primary, .backend = engine::window::Backend::None},
                    engine::frame_pace::FramePacePlugin{});
    // The limiter's sleep does nothing here, so a test that sets a frame limit does not really
    // wait.
    app.world().resource_ptr<engine::frame_pace::FramePaceClock>()->sleep = [](engine::Duration) {};
    app.add_systems(engine::Update, apply_video_settings);
    set(Settings::defaults().video);
  }
  ~VideoApp() override { std::filesystem::remove_all(dir); }

  void set(const VideoSettings& video) {
    Settings s = Settings::defaults();
    s.video = video;
    auto p = PersistedSettings::build("game settings", engine::persist::Format::Yaml, dir / "settings.yaml", s);
    ASSERT_TRUE(p);
    // The first call inserts the resource; later calls change the one already there, as a running
    // game would. A failed ASSERT leaves only this function, not the test that called it.
    if (auto* existing = app.world().resource_ptr<PersistedSettings>()) {
      ASSERT_TRUE(existing->set(s));
    } else {
      app.insert_resource(std::move(*p));
    }
  }
  const Window& window() {
    engine::Query<const Window&> q(app.world());
    return *q.single();
  }
  std::size_t applied_lines() { return logs.messages(engine::log::Level::Info, "game::settings").size(); }
};

TEST_F(VideoApp, TheFirstFrameAppliesTheDefaults) {
  app.update();
  EXPECT_EQ(window().mode, WindowMode::BorderlessFullscreen);
  EXPECT_EQ(window().resolution.width, 800.0f);  // full screen leaves the size alone
  EXPECT_EQ(window().present_mode, PresentMode::AutoVsync);
  EXPECT_EQ(app.world().resource<FramePaceSettings>().limiter, Limiter::automatic());
  EXPECT_TRUE(logs.contains("Applied video settings: 1366x768 (Fullscreen), VSync: true, FPS: VSync"));
  app.update();
  set(Settings::defaults().video);  // an equal value: nothing to do
  app.update();
  // Three frames and one equal write still give a single line.
  EXPECT_EQ(applied_lines(), 1u);
}

TEST_F(VideoApp, ChangesApplyWholeAndTheSizeOnlyInAWindow) {
  app.update();
  VideoSettings video = Settings::defaults().video;
  // The fraction shows that neither the window nor the log rounds the size.
  video.resolution = {1920.5f, 1080.0f};
  set(video);
  app.update();
  // The new size is logged but does not reach the window while it is full screen.
  EXPECT_EQ(window().resolution.width, 800.0f);
  EXPECT_TRUE(logs.contains("Applied video settings: 1920.5x1080 (Fullscreen), VSync: true, FPS: VSync"));

  video.display_mode = DisplayMode::Windowed;
  video.vsync = false;
  video.fps_limiter = fps_limiter::Fixed{60};
  set(video);
  app.update();
  EXPECT_EQ(window().mode, WindowMode::Windowed);
  // The size set earlier takes effect now that the mode is windowed.
  EXPECT_EQ(window().resolution.width, 1920.5f);
  EXPECT_EQ(window().present_mode, PresentMode::AutoNoVsync);
  // One second over 60 is 16,666,666.67 ns, rounded to the nearest nanosecond.
  EXPECT_EQ(app.world().resource<FramePaceSettings>().limiter,
            Limiter::manual(engine::Duration::from_nanos(16'666'667)));
  EXPECT_TRUE(logs.contains("Applied video settings: 1920.5x1080 (Windowed), VSync: false, FPS: Fixed(60)"));
}

TEST_F(VideoApp, NothingAppliesUntilThereIsExactlyOneWindow) {
  engine::Entity second = app.world().spawn(Window{});
  app.update();
  app.update();
  EXPECT_EQ(applied_lines(), 0u);
  app.world().despawn(second);
  app.update();
  // The settings have not changed since the start, yet they were still waiting: the frames with
  // two windows did not use them up.
  EXPECT_EQ(applied_lines(), 1u);
}

}  // namespace
}  // namespace game::settings
