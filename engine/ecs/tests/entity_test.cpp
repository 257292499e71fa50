/*
 * Pins down how entity handles behave: their 64-bit code and printed form, the way a reused index
 * makes old handles stale, and the bound on the entity list under heavy churn. The last test
 * covers the names given to types. Each test stands alone, and those that need live entities make
 * their own World.
 */
#include "engine/ecs/ecs.hpp"
#include "engine/fmt/debug.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

struct Position {
  float x = 0, y = 0;
};

TEST(Entity, CodeIsGenerationTimesTwoToThe32PlusIndex) {
  Entity e{7, 3};
  EXPECT_EQ(e.to_bits(), (uint64_t{3} << 32) + 7);
  EXPECT_EQ(Entity::from_bits(e.to_bits()), e);
  EXPECT_EQ(fmt::format("{}", e), "7v3");
  EXPECT_EQ(fmt::format("{:?}", Entity{3, 1}), "3v1");
  EXPECT_EQ(debug_string(std::vector{Entity{3, 1}, Entity{0, 2}}), "[3v1, 0v2]");
}

TEST(Entity, CodesBelowTwoToThe32AreRejected) {
  EXPECT_EQ(Entity::from_bits(0), std::nullopt);
  // All 32 low bits set still leaves generation 0, which from_bits turns down. One more is index 0
  // at generation 1, the lowest code it accepts.
  EXPECT_EQ(Entity::from_bits((uint64_t{1} << 32) - 1), std::nullopt);
  EXPECT_EQ(Entity::from_bits(uint64_t{1} << 32), (Entity{0, 1}));
}

TEST(Entity, ReusedIndexGetsHigherGenerationAndStaleHandleIsGone) {
  World world;
  Entity a = world.spawn(Position{});
  EXPECT_EQ(a.generation, 1u);
  ASSERT_TRUE(world.despawn(a));
  EXPECT_FALSE(world.contains(a));
  EXPECT_FALSE(world.despawn(a));  // harmless
  Entity b = world.spawn(Position{});
  EXPECT_EQ(b.index, a.index);
  EXPECT_GT(b.generation, a.generation);
  EXPECT_FALSE(world.contains(a));
  EXPECT_EQ(world.get<Position>(a), nullptr);
  EXPECT_NE(world.get<Position>(b), nullptr);
  EXPECT_FALSE(world.insert(a, Position{}));
}

// A server that spawns and despawns thousands of short-lived entities (spells, hit sensors) every
// round keeps its list of live entities within about twice the most alive at once.
TEST(Entity, ChurnLeavesTheEntityListBounded) {
  World world;
  const Entity keeper = world.spawn(Position{});
  std::vector<Entity> round;
  for (int n = 0; n < 50; ++n) {
    round.clear();
    for (int i = 0; i < 2000; ++i) round.push_back(world.spawn(Position{}));
    for (Entity e : round) world.despawn(e);
    // The most alive at once is the round's 2000 plus the keeper, so the limit is 4066, although
    // the loops spawn 100,000 entities in all.
    ASSERT_LE(world.entity_list_length(), 2 * 2001u + 64u) << "round " << n;
  }
  EXPECT_EQ(world.entity_count(), 1u);
  ASSERT_EQ(world.entities().size(), 1u);
  EXPECT_EQ(world.entities()[0], keeper);
  EXPECT_NE(world.get<Position>(keeper), nullptr);
}

TEST(TypeName, OneLineRecordsGoByTheirOwnName) {
  using LookDirection = reflect::Newtype<"LookDirection", float>;
  using Dead = reflect::Unit<"Dead">;
  EXPECT_EQ(type_name<LookDirection>(), "LookDirection");
  EXPECT_EQ(type_name<const Dead>(), "Dead");
  EXPECT_EQ(type_name<Position>(), "engine::{anonymous}::Position");
}

}  // namespace
}  // namespace engine
