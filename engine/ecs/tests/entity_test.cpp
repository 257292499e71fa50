#include "engine/ecs/ecs.hpp"
#include "engine/fmt/debug.hpp"

#include <gtest/gtest.h>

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

TEST(TypeName, OneLineRecordsGoByTheirOwnName) {
  using LookDirection = reflect::Newtype<"LookDirection", float>;
  using Dead = reflect::Unit<"Dead">;
  EXPECT_EQ(type_name<LookDirection>(), "LookDirection");
  EXPECT_EQ(type_name<const Dead>(), "Dead");
  EXPECT_EQ(type_name<Position>(), "engine::{anonymous}::Position");
}

}  // namespace
}  // namespace engine
