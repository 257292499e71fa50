// The shared network plugin: the wall clock kept up to date, and the clients' map table.

#include "core/network/plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/ecs/ecs.hpp"

namespace mechanics_core::network {
namespace {

using std::chrono::system_clock;

TEST(NetworkPlugin, KeepsTheClockAndAnEmptyMapTable) {
  engine::App app;
  app.insert_resource(MapInterestSet{{{7, "arena.tmx"}}});  // a table inserted before is kept
  app.add_plugins(Plugin{});
  EXPECT_TRUE(app.world().resource<SystemTime>().value == 0u);
  EXPECT_EQ(app.world().resource<MapInterestSet>().by_client.size(), 1u);

  const engine::u128 before = millis_since_epoch(system_clock::now());
  app.update();
  const engine::u128 now = app.world().resource<SystemTime>().value;
  EXPECT_TRUE(now >= before);
  EXPECT_TRUE(now <= millis_since_epoch(system_clock::now()));
}

}  // namespace
}  // namespace mechanics_core::network
