// The root plugin: what it adds only when absent, the states and their trackers, and the start-up
// through loading to a match waiting for its players.

#include "core/game/plugin.hpp"

#include <gtest/gtest.h>

#include "core/assets/plugin.hpp"
#include "core/game/tests/game_test_support.hpp"
#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/log/log.hpp"
#include "engine/progress/plugin.hpp"

namespace mechanics_core {
namespace {

using engine::log::Level;
using state::AppState;
using state::ServerState;

TEST(GamePlugin, AddsTheGateAndTheStatesOnlyWhenAbsent) {
  {
    engine::log::CaptureSink logs;
    engine::App app;
    testing::add_engine_plugins(app);
    app.add_plugins(testing::shipped_game());
    EXPECT_EQ(logs.count(Level::Info, "Adding assetLoad plugin"), 1u);
    EXPECT_EQ(logs.count(Level::Info, "Adding states plugin"), 1u);
  }
  {
    engine::log::CaptureSink logs;
    engine::App app;
    testing::add_engine_plugins(app);
    app.add_plugins(engine::StatesPlugin{}, assets::AssetLoadPlugin{network::has_authority});
    app.add_plugins(testing::shipped_game());  // no second copy: adding one would fail the build
    EXPECT_FALSE(logs.contains("Adding assetLoad plugin"));
    EXPECT_FALSE(logs.contains("Adding states plugin"));
  }
  {
    // The gate added with a condition of another type is recognised too: one gate, not two.
    engine::log::CaptureSink logs;
    engine::App app;
    testing::add_engine_plugins(app);
    app.add_plugins(assets::AssetLoadPlugin{[](std::optional<engine::Res<network::NetworkStatus>> status) {
      return network::has_authority(std::move(status));
    }});
    app.add_plugins(testing::shipped_game());
    EXPECT_FALSE(logs.contains("Adding assetLoad plugin"));
  }
}

TEST(GamePlugin, KeepsAMapMarkerDbInsertedBefore) {
  engine::App app;
  testing::add_engine_plugins(app);
  map::MapMarkerDB markers;
  markers.by_player[7] = "bo_grass.tmx";
  app.insert_resource(markers);
  app.add_plugins(testing::shipped_game());
  EXPECT_EQ(*app.world().resource<map::MapMarkerDB>().map_of(7), "bo_grass.tmx");
}

TEST(GamePlugin, StartsUpThroughLoadingToAWaitingMatch) {
  engine::log::CaptureSink logs;
  engine::App app;
  testing::add_engine_plugins(app);
  app.add_plugins(testing::shipped_game());

  auto server = [&] { return app.world().resource<engine::State<ServerState>>().get(); };
  auto screen = [&] { return app.world().resource<engine::State<AppState>>().get(); };
  auto match = [&] { return app.world().resource<engine::State<state::GameState>>().get(); };
  EXPECT_TRUE(app.world().resource<engine::progress::TrackedAssets<AppState>>().handles.empty());

  app.update();
  EXPECT_EQ(server(), ServerState::Loading);
  EXPECT_EQ(screen(), AppState::Splash);
  for (int frame = 0; frame < 50 && server() != ServerState::Connecting; ++frame) app.update();
  EXPECT_EQ(server(), ServerState::Connecting);
  EXPECT_EQ(screen(), AppState::Menu);  // Splash moves on by itself, on the server too
  app.update();
  EXPECT_EQ(match(), state::GameState{state::game_state::Waiting{}});
  EXPECT_TRUE(logs.contains("Initialized game timers for Competitive mode"));
  EXPECT_FALSE(logs.contains("Updated game timers for Competitive mode"));

  // The screens' tracker: with nothing to wait for, Loading goes on to Connecting, and a lost
  // connection back to the menu.
  app.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Loading);
  app.update();
  EXPECT_EQ(screen(), AppState::Loading);
  app.update(2);
  EXPECT_EQ(screen(), AppState::Connecting);
  app.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Disconnected);
  app.update();
  EXPECT_EQ(screen(), AppState::Disconnected);
  app.update(2);
  EXPECT_EQ(screen(), AppState::Menu);
}

}  // namespace
}  // namespace mechanics_core
