// The UI root: fonts and clocks at build, and the overlay clean-up on leaving a match.

#include "game/ui/plugin.hpp"

#include <gtest/gtest.h>

#include "core/npc/components.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "game/ui/scale.hpp"
#include "game/ui/tests/gui_driver.hpp"
#include <cmath>

namespace game::ui {
namespace {

using mechanics_core::state::AppState;

// An app with the UI root on a headless GUI and no window backend, so the tests need no display.
// It starts in Splash, outside any match.
struct UiApp {
  engine::App app;
  UiApp() {
    app.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                    engine::asset::AssetPlugin{std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", true},
                    engine::StatesPlugin{}, engine::window::WindowPlugin{.backend = engine::window::Backend::None},
                    UiPlugin{engine::gui::Backend::Headless});
    app.insert_state(AppState::Splash);
  }
  // Setting NextState only requests the change; the update applies it, so the transition's systems
  // have run by the time this returns.
  void go(AppState state) {
    app.world().resource_ptr<engine::NextState<AppState>>()->set(state);
    app.update();
  }
};

TEST(UiPlugin, CreatesTheFontsAndTheClocks) {
  UiApp ui;
  const UiFonts& fonts = ui.app.world().resource<UiFonts>();
  EXPECT_EQ(fonts.main.id(), fonts.title.id());  // one asset, two handles
  EXPECT_NE(fonts.main.id(), fonts.pixel.id());
  // The handles have their ids straight after the build, but the loads are expected to be done
  // only after one update.
  ui.app.update();
  const auto& server = ui.app.world().resource<engine::asset::AssetServer>();
  EXPECT_TRUE(server.is_loaded(fonts.main.id()));
  EXPECT_TRUE(server.is_loaded(fonts.pixel.id()));
  EXPECT_EQ(ui.app.world().resource<screen::UiRoundTime>().phase, std::nullopt);
  EXPECT_FALSE(ui.app.world().resource<screen::UiRespawnTime>().active);
}

TEST(UiPlugin, LeavingAMatchDespawnsTheOverlays) {
  UiApp ui;
  auto& world = ui.app.world();
  engine::Entity hud = world.spawn(screen::Hud{});
  // This entity matches two overlay kinds and has an overlay as its child, so the clean-up can
  // reach an entity that is already gone and must cope with that.
  engine::Entity both = world.spawn(screen::AnnouncementContainer{screen::AnnouncementType::RespawnCountdown},
                                    screen::RespawnTimerMarker{});
  engine::Entity child = world.spawn(screen::FloatingText{});
  world.add_child(both, child);
  // Not an overlay, so it must outlive every clean-up below.
  engine::Entity other = world.spawn(screen::UiRespawnTime{});
  ui.go(AppState::Menu);  // nothing of a match yet: everything goes anyway on the first entry
  EXPECT_FALSE(world.contains(hud));
  EXPECT_FALSE(world.contains(both));
  EXPECT_FALSE(world.contains(child));
  EXPECT_TRUE(world.contains(other));

  // In a match the NPC has its name tag; leaving the match takes it away.
  world.spawn(mechanics_core::npc::NpcName{"Elder Maren"}, engine::Transform::from_xyz(0, 0, 0));
  // Builds a fresh query on each call, so the count reflects the world after the latest update.
  auto tags = [&] {
    engine::Query<engine::Entity, engine::With<screen::NameTag>> q(world);
    int n = 0;
    for (engine::Entity e : q) {
      (void)e;
      ++n;
    }
    return n;
  };
  ui.go(AppState::Connected);
  EXPECT_EQ(tags(), 1);
  // The tag must already be gone on entering Disconnecting, before Menu is reached.
  ui.go(AppState::Disconnecting);
  EXPECT_EQ(tags(), 0);
  ui.go(AppState::Menu);  // a second clean-up finds nothing and changes nothing
  EXPECT_TRUE(world.contains(other));
}

TEST(GuiScale, FollowsTheWindowHeightWithinItsBounds) {
  // The scale is height / 720 held between 0.8 and 2.5: 1080 gives 1.5, 400 would give 0.56 and is
  // raised to 0.8, 4000 would give 5.56 and is cut to 2.5. Zero and NaN end at the lower bound.
  const std::pair<float, float> cases[] = {{720.0f, 1.0f},  {768.0f, 768.0f / 720.0f}, {1080.0f, 1.5f}, {1440.0f, 2.0f},
                                           {400.0f, 0.8f},  {4000.0f, 2.5f},           {0.0f, 0.8f},    {std::nanf(""), 0.8f}};
  for (const auto& [height, scale] : cases) EXPECT_FLOAT_EQ(gui_scale_for_height(height), scale) << height;
}

TEST(GuiScale, AppliesFromTheFirstFrame) {
  UiApp ui;
  engine::Query<engine::window::Window&> windows(ui.app.world());
  for (auto window : windows) window->resolution.set(1920.0f, 1080.0f);
  // With no window backend, the GUI's display size is set by hand to match the window.
  ui.app.world().resource_mut<engine::gui::HeadlessInput>()->display_size = engine::Vec2{1920.0f, 1080.0f};
  ui.app.update();
  auto& gui = *ui.app.world().resource_ptr<engine::gui::GuiContext>();
  EXPECT_FLOAT_EQ(gui.pixels_per_point(), 1.5f);
  // ImGui::GetIO reads the current context, so this one has to be made current first; 1080 pixels
  // at 1.5 are 720 points.
  gui.make_current();
  EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.y, 720.0f) << "the HUD is laid out for 720 points";
  // A change within a hundredth is kept as it is (no new fonts for a pixel).
  for (auto window : windows) window->resolution.set(1920.0f, 1085.0f);
  ui.app.update();
  EXPECT_FLOAT_EQ(gui.pixels_per_point(), 1.5f);
  // 768 / 720 is about 1.067, well past the hundredth, so the scale follows.
  for (auto window : windows) window->resolution.set(1366.0f, 768.0f);
  ui.app.update();
  EXPECT_FLOAT_EQ(gui.pixels_per_point(), 768.0f / 720.0f);
}

}  // namespace
}  // namespace game::ui
