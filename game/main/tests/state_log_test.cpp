// debug_state_changes: one line per change of either state, nothing for the first values.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/main/client.hpp"

namespace game {
namespace {

using mechanics_core::state::AppState;
using ui::menu::MenuState;

// The starting values go in before the first update, so that update has both states to look at and
// no change to report.
TEST(DebugStateChanges, LogsEachChangeByVariantName) {
  engine::log::CaptureSink logs;
  engine::App app;
  app.add_plugins(engine::StatesPlugin{});
  app.insert_state(AppState::Splash);
  app.insert_state(MenuState::None);
  app.add_systems(engine::Update, debug_state_changes);
  app.update();
  EXPECT_TRUE(logs.messages(engine::log::Level::Info, "game").empty());
  // set only queues a value; the state takes it over during an update.
  app.world().resource_ptr<engine::NextState<AppState>>()->set(AppState::Menu);
  app.world().resource_ptr<engine::NextState<MenuState>>()->set(MenuState::MainMenu);
  app.update();
  app.update();
  // The whole list is compared, so a line repeated by the extra update would fail the test.
  EXPECT_EQ(logs.messages(engine::log::Level::Info, "game"),
            (std::vector<std::string>{"AppState changed: Menu", "MenuState changed: MainMenu"}));
}

}  // namespace
}  // namespace game
