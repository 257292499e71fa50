// Ground buffs: laid down from spawn requests, taken by the first living player of their map who
// touches them, refreshed rather than stacked.

#include "core/buff/ground.hpp"

#include <gtest/gtest.h>

#include "core/buff/tests/buff_app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::buff {
namespace {

using engine::Entity;
using testing::BuffApp;

// A request for an unknown definition is skipped without disturbing those after it or using up an
// id.
TEST(GroundBuffs, SpawnRequestsLayDownKnownBuffsWithGrowingIds) {
  engine::log::CaptureSink logs;
  BuffApp game;
  // The spawn system runs in Learn by its own condition, apart from the one for a serving
  // authority that covers the other phases.
  game.enter_round(state::RoundState{state::round_state::Learn{}});
  game.world().send_event(SpawnBuffEvent{"arena.tmx", {1.0f, 2.0f}, 1});
  game.world().send_event(SpawnBuffEvent{"arena.tmx", {5.0f, 6.0f}, 9});  // no such definition
  game.world().send_event(SpawnBuffEvent{"cave.tmx", {-3.0f, 0.5f}, 0});
  game.step();

  const std::vector<Entity> ground = game.ground();
  ASSERT_EQ(ground.size(), 2u);
  // The counter starts at 0 and the first buff gets 1, so NextBuffId holds the last id handed out.
  EXPECT_EQ(game.of<Buff>(ground[0])->value, 1u);
  EXPECT_EQ(game.of<BuffDefId>(ground[0])->value, 1u);
  EXPECT_EQ(game.of<BuffName>(ground[0])->value, "Might");
  EXPECT_EQ(game.of<engine::Transform>(ground[0])->translation, (engine::Vec3{1.0f, 2.0f, 0.0f}));
  EXPECT_EQ(game.of<BuffRadius>(ground[0])->radius, 10.0f);
  EXPECT_EQ(*game.of<BuffState>(ground[0]), BuffState::Available);
  EXPECT_EQ(game.of<map::MapMarker>(ground[0])->value, "arena.tmx");
  EXPECT_EQ(*game.of<collisions::Collider>(ground[0]), ground_buff_collider());
  EXPECT_TRUE(game.world().has<network::Replicated>(ground[0]));
  EXPECT_EQ(game.of<Buff>(ground[1])->value, 2u);  // the unknown one took no id
  EXPECT_EQ(game.of<map::MapMarker>(ground[1])->value, "cave.tmx");
  EXPECT_EQ(game.world().resource<NextBuffId>().value, 2u);
  EXPECT_TRUE(logs.contains("Spawned buff Might at position Vec2(1.0, 2.0)"));
}

// Collisions are handled in the order they were sent. Bo's comes first and uses up the buff, so
// Ann's touch in the same step finds nothing left to take.
TEST(GroundBuffs, TheFirstPlayerToTouchABuffTakesIt) {
  engine::log::CaptureSink logs;
  BuffApp game;
  const Entity ann = game.player(1, 4.0f, 5.0f);
  const Entity bo = game.player(2);
  const Entity might = game.place(1);
  game.touch(might, bo);  // the buff first in the pair: the player is found all the same
  game.touch(ann, might);
  game.step();

  ASSERT_TRUE(game.of<ActiveBuffs>(bo));
  EXPECT_EQ(game.active(bo).size(), 1u);
  EXPECT_EQ(game.active(bo)[0].def_id, 1u);
  // The pickup only adds the entry; its effects are not yet applied at the end of this step.
  EXPECT_FALSE(game.active(bo)[0].applied || game.of<ActiveBuffs>(ann));
  EXPECT_FALSE(game.world().contains(might));
  const auto picked = game.sent<BuffPickupEvent>();  // one copy per client of the map
  ASSERT_EQ(picked.size(), 2u);
  for (const auto& copy : picked) EXPECT_EQ(copy.event, (BuffPickupEvent{1, 1, 2, {0.0f, 0.0f}}));
  EXPECT_TRUE(logs.contains("Player 2 picked up first buff Might"));
}

// The injected collisions would allow both pickups, so it is the comparison of the map markers
// that keeps the cave buff on the ground.
TEST(GroundBuffs, APickupTakesThePlayersPositionAndOnlyBuffsOfItsMap) {
  BuffApp game;
  const Entity ann = game.player(1, 30.0f, -12.5f);
  const Entity far = game.place(0, 0.0f, 0.0f, "cave.tmx");
  const Entity near = game.place(0, 31.0f, -12.0f);
  game.touch(ann, far);
  game.touch(ann, near);
  game.step();
  EXPECT_TRUE(game.world().contains(far));
  EXPECT_FALSE(game.world().contains(near));
  const auto picked = game.sent<BuffPickupEvent>();
  ASSERT_EQ(picked.size(), 1u);
  // The event carries the place of the player, not that of the buff at (31, -12).
  EXPECT_EQ(picked[0].event.position, (engine::Vec2{30.0f, -12.5f}));
  EXPECT_EQ(picked[0].mode, network::SendMode::direct(1));
}

// Ann has no list when the step begins, so the second and third pickups must see what the first
// one made in the same step. Otherwise a new list would replace the earlier one and a buff would
// be lost.
TEST(GroundBuffs, TwoBuffsInOneStepBothLandInANewListAndAHeldOneIsRefreshed) {
  engine::log::CaptureSink logs;
  BuffApp game;
  common::Stats stats;
  stats.speed = 200;
  const Entity ann = game.player(1, 0.0f, 0.0f, stats);
  const Entity might = game.place(1);
  const Entity swift = game.place(0);
  const Entity again = game.place(1);
  game.touch(ann, might);
  game.touch(swift, ann);
  game.touch(ann, again);  // the same definition again in the same step: a refresh
  game.step();
  // The refresh of Might adds no entry and leaves it in its first place.
  ASSERT_EQ(game.active(ann).size(), 2u);
  EXPECT_EQ(game.active(ann)[0].def_id, 1u);
  EXPECT_EQ(game.active(ann)[1].def_id, 0u);
  EXPECT_TRUE(logs.contains("Player 1 picked up first buff Might"));
  EXPECT_TRUE(logs.contains("Player 1 picked up new buff Swiftness"));
  EXPECT_TRUE(logs.contains("Player 1 refreshed buff Might"));
  EXPECT_EQ(game.ground().size(), 0u);
  // A refresh uses up its ground buff and is announced like any other pickup.
  EXPECT_EQ(game.sent<BuffPickupEvent>().size(), 3u);

  // Running a while, then refreshed: the full duration again, applied once, stats untouched.
  game.step(100);
  const uint32_t speed = game.of<common::Stats>(ann)->speed;
  // 200 + 10 % is 220; applying Swiftness a second time on the refresh would make it 242.
  EXPECT_EQ(speed, 220u);
  const Entity fresh = game.place(0);
  game.touch(ann, fresh);
  game.step();
  EXPECT_EQ(game.of<common::Stats>(ann)->speed, speed);
  // Without the refresh more than 100 steps would have elapsed. One step is allowed for, since the
  // renewed timer may already tick in the step of the pickup.
  EXPECT_LE(game.active(ann)[1].duration_timer.elapsed(), testing::kStep);
}

}  // namespace
}  // namespace mechanics_core::buff
