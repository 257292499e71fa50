// The UI root: fonts and clocks at build, and the overlay clean-up on leaving a match.

#include "game/ui/plugin.hpp"

#include <gtest/gtest.h>

#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "game/ui/tests/gui_driver.hpp"

namespace game::ui {
namespace {

using mechanics_core::state::AppState;

struct UiApp {
  engine::App app;
  UiApp() {
    app.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                    engine::asset::AssetPlugin{std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", true},
                    engine::StatesPlugin{}, engine::window::WindowPlugin{.backend = engine::window::Backend::None},
                    UiPlugin{engine::gui::Backend::Headless});
    app.insert_state(AppState::Splash);
  }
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
  engine::Entity both = world.spawn(screen::AnnouncementContainer{screen::AnnouncementType::RespawnCountdown},
                                    screen::RespawnTimerMarker{});
  engine::Entity child = world.spawn(screen::FloatingText{});
  world.add_child(both, child);
  engine::Entity other = world.spawn(screen::UiRespawnTime{});
  ui.go(AppState::Menu);  // nothing of a match yet: everything goes anyway on the first entry
  EXPECT_FALSE(world.contains(hud));
  EXPECT_FALSE(world.contains(both));
  EXPECT_FALSE(world.contains(child));
  EXPECT_TRUE(world.contains(other));

  engine::Entity tag = world.spawn(screen::NameTag{screen::NameTagKind::MonsterTag});
  ui.go(AppState::Connected);
  EXPECT_TRUE(world.contains(tag));
  ui.go(AppState::Disconnecting);
  EXPECT_FALSE(world.contains(tag));
  ui.go(AppState::Menu);  // a second clean-up finds nothing and changes nothing
  EXPECT_TRUE(world.contains(other));
}

}  // namespace
}  // namespace game::ui
