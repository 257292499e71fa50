// The wall clock the chat relay stamps its lines with.

#include "core/network/system_time.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/ecs/schedule.hpp"
#include "engine/ecs/world.hpp"

namespace mechanics_core::network {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

TEST(SystemTime, WholeMillisecondsSinceTheEpoch) {
  struct Case {
    system_clock::time_point at;
    engine::u128 millis;
  };
  const system_clock::time_point epoch{};
  const Case cases[] = {
      {epoch + seconds(1'700'000'000) + milliseconds(500), 1'700'000'000'500},
      {epoch + seconds(2) + nanoseconds(999'999), 2'000},  // below a millisecond: dropped, not rounded
      {epoch, 0},
      {epoch - seconds(1), 0},  // a clock before the epoch
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(millis_since_epoch(c.at) == c.millis);
  }
}

TEST(SystemTime, TheUpdateReadsTheClock) {
  engine::World world;
  world.insert_resource(SystemTime{});
  const engine::u128 before = millis_since_epoch(system_clock::now());
  engine::Schedule schedule("clock");
  schedule.add(update_system_time);
  schedule.run(world);
  EXPECT_GE(world.resource<SystemTime>().value, before);
}

}  // namespace
}  // namespace mechanics_core::network
