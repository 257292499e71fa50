// The frame pacer: the target per limiter, and the sleep that fills up each frame.

#include "engine/frame_pace/frame_pace.hpp"

#include <gtest/gtest.h>

#include "engine/fmt/debug.hpp"
#include "engine/window/window.hpp"

namespace engine::frame_pace {
namespace {

TEST(FramePace, TargetsPerLimiter) {
  EXPECT_EQ(Limiter::automatic().target(60), Duration::from_nanos(16'666'667));
  EXPECT_EQ(Limiter::automatic().target(std::nullopt), std::nullopt);
  EXPECT_EQ(Limiter::manual(Duration::from_millis(10)).target(60), Duration::from_millis(10));
  EXPECT_EQ(Limiter::manual(Duration::zero()).target(60), std::nullopt);
  EXPECT_EQ(Limiter::off().target(60), std::nullopt);
  EXPECT_EQ(debug_string(Limiter::manual(Duration::from_millis(10))), "Manual(10ms)");
}

TEST(FramePace, SleepsForWhatIsLeftOfTheFrame) {
  App app;
  app.add_plugins(window::WindowPlugin{.backend = window::Backend::None}, FramePacePlugin{});
  app.insert_resource(FramePaceSettings{Limiter::manual(Duration::from_millis(10))});
  Duration now = Duration::from_secs(1);
  std::vector<Duration> sleeps;
  auto& clock = *app.world().resource_ptr<FramePaceClock>();
  clock.now = [&] { return now; };
  clock.sleep = [&](Duration d) { sleeps.push_back(d); now += d; };

  app.update();  // the first frame has nothing to wait for
  now += Duration::from_millis(3);
  app.update();
  now += Duration::from_millis(12);  // a long frame: no sleep, and no catching up afterwards
  app.update();
  now += Duration::from_millis(4);
  app.update();
  EXPECT_EQ(sleeps, (std::vector<Duration>{Duration::from_millis(7), Duration::from_millis(6)}));

  app.insert_resource(FramePaceSettings{Limiter::off()});
  app.update();
  EXPECT_EQ(sleeps.size(), 2u);

  // An unpaced run ignores the limiter.
  app.insert_resource(FramePaceSettings{Limiter::manual(Duration::from_millis(66))});
  app.insert_resource(Unpaced{});
  app.update();
  now += Duration::from_millis(1);
  app.update();
  EXPECT_EQ(sleeps.size(), 2u);
}

}  // namespace
}  // namespace engine::frame_pace
