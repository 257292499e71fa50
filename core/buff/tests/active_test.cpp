// Buffs in effect: applied at the first step, pools restored once per whole second of the clock,
// reverted and announced at the end, paused through Learn; cleared all at once on death (dropped
// where the player fell) and at round start.

#include "core/buff/active.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/buff/tests/buff_app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::buff {
namespace {

using engine::Entity;
using testing::BuffApp;
using testing::definition;
using testing::raise;

// Short buffs: Haste (0) Speed +10 % for 1 s, Guard (1) PhysicalDefense +50 % for 1 s, Focus (2)
// Evasion +5 for 5 s, Renewal (3) Health regeneration for 3 s.
std::vector<BuffDefinition> short_buffs() {
  // With the 7.8125 ms step of BuffApp, 128 steps make one second, so Haste and Guard end in their
  // 128th step, Renewal in its 384th and Focus only in its 640th. The step counts in the tests
  // below rest on these durations.
  return {definition(0, "Haste", 1.0f, {raise(common::stat::Speed{10})}),
          definition(1, "Guard", 1.0f, {raise(common::stat::PhysicalDefense{50})}),
          definition(2, "Focus", 5.0f, {raise(common::stat::Evasion{5})}),
          definition(3, "Renewal", 3.0f, {testing::regenerate(common::PoolKind::Health)})};
}

// Puts the list on the player directly, without a ground buff or a pickup, so that a test decides
// the order of the list and the step in which the clocks start. Each buff starts unapplied; its
// effects reach the stats in the next step that processes it.
void give(BuffApp& game, Entity player, std::vector<uint32_t> ids) {
  ActiveBuffs list;
  for (uint32_t id : ids) {
    const BuffDefinition* known = game.world().resource<BuffDefinitions>().find(id);
    // An id without a definition gets a hand-made entry with no effects and a one-second timer, so
    // it still runs out after 128 steps.
    list.value.push_back(known ? ActiveBuff::create(*known) : ActiveBuff{id, {}, engine::Timer{engine::Duration::from_secs(1), engine::TimerMode::Once}, false});
  }
  game.world().insert(player, std::move(list));
}

// The stats not named here keep their defaults, which lets a test compare the whole Stats value
// and notice a change in an unrelated one.
common::Stats stats_with(uint32_t speed, uint32_t defense = 0, uint32_t evasion = 0) {
  common::Stats s;
  s.speed = speed;
  s.physical_defense = defense;
  s.evasion = evasion;
  return s;
}

// A twentieth of 175 is 8.75, cut to 8, so three seconds bring 100 to 116 after two of them and to
// 124 at the end. The fraction is dropped at each second and not carried over: 3 × 8.75 would have
// given 26.
TEST(ActiveBuffs, RegenerationRestoresATwentiethOfThePoolAtEachWholeSecond) {
  BuffApp game(short_buffs());
  const Entity big = game.player(1);  // health 100 of 175: 8 a second (8.75 truncated)
  const Entity small = game.player(2);
  game.world().get_mut<common::Health>(small)->max = 10;  // 0.5 truncates to nothing
  game.world().get_mut<common::Health>(small)->current = 5;
  give(game, big, {3});
  give(game, small, {3});
  // 383 steps are 2.992 s, one step short of the third second and of the end of the buff.
  game.step(383);
  EXPECT_EQ(game.of<common::Health>(big)->current, 116u);  // two whole seconds so far
  EXPECT_TRUE(game.sent<BuffExpiredEvent>().empty());
  game.step();  // the third second falls in the step in which the buff runs out
  EXPECT_EQ(game.of<common::Health>(big)->current, 124u);
  EXPECT_EQ(game.of<common::Health>(small)->current, 5u);
  EXPECT_FALSE(game.of<ActiveBuffs>(big));
  EXPECT_EQ(game.sent<BuffExpiredEvent>().size(), 4u);  // two buffs, each to the two clients of the map

  give(game, big, {3});
  // One restore of 8 would give 182, so the first second already meets the cap of 175.
  game.world().get_mut<common::Health>(big)->current = 174;
  game.step(384);
  EXPECT_EQ(game.of<common::Health>(big)->current, 175u);  // never above the maximum
}

// Covers both Health and Mana, because a check on only one pool would let the other refill. With a
// maximum of 200, a living player would gain 10 mana a second, so a missed check would show as 30.
TEST(ActiveBuffs, RegenerationRestoresNothingToADeadPlayer) {
  BuffApp game({definition(3, "Renewal", 3.0f, {testing::regenerate(common::PoolKind::Health)}),
                definition(4, "Clarity", 3.0f, {testing::regenerate(common::PoolKind::Mana)})});
  const Entity corpse = game.player(1);
  game.world().get_mut<common::Health>(corpse)->current = 0;
  game.world().get_mut<common::Mana>(corpse)->max = 200;
  game.world().get_mut<common::Mana>(corpse)->current = 0;
  game.world().insert(corpse, player::Dead{});
  give(game, corpse, {3, 4});
  game.step(384);  // three whole seconds
  EXPECT_EQ(game.of<common::Health>(corpse)->current, 0u);
  EXPECT_EQ(game.of<common::Mana>(corpse)->current, 0u);
}

TEST(ActiveBuffs, TheLearnPhaseStopsTheClockOfEveryBuff) {
  BuffApp game(short_buffs());
  const Entity ann = game.player(1);
  give(game, ann, {3});
  // This only queues the phase; the change takes effect during the next update, before the buff
  // could tick.
  game.enter_round(state::RoundState{state::round_state::Learn{}});
  // 500 steps are about 3.9 s, longer than the three seconds of Renewal, so a clock that kept
  // running would have ended the buff here.
  game.step(500);
  EXPECT_EQ(game.active(ann)[0].duration_timer.elapsed(), engine::Duration{});
  EXPECT_EQ(game.of<common::Health>(ann)->current, 100u);
  game.enter_round(state::RoundState{state::round_state::Hunt{}});
  // The full three seconds are still to come after Learn: 384 steps give 3 × 8 = 24 health and end
  // the buff.
  game.step(384);
  EXPECT_FALSE(game.of<ActiveBuffs>(ann));
  EXPECT_EQ(game.of<common::Health>(ann)->current, 124u);
}

TEST(ActiveBuffs, ExpiryRevertsWithTheStatsRoundingAndAnnouncesInListOrder) {
  engine::log::CaptureSink logs;
  BuffApp game(short_buffs());
  const Entity ann = game.player(1, 0.0f, 0.0f, stats_with(7, 40, 3));
  give(game, ann, {0, 1, 2});
  game.step();
  EXPECT_EQ(*game.of<common::Stats>(ann), stats_with(7, 60, 8));  // 7 × 0.1 truncates to nothing
  EXPECT_TRUE(logs.contains("Applying buff 'Haste' effects to player 1"));
  EXPECT_TRUE(logs.contains("Stats after: physical_attack=0, physical_defense=60, magical_attack=0, magical_defense=0, speed=7"));
  // Together with the step above this makes 128, the end of Haste and Guard. Focus has four
  // seconds left, so its evasion stays at 8 and the list survives with one entry.
  game.step(127);
  EXPECT_EQ(*game.of<common::Stats>(ann), stats_with(6, 40, 8));  // 7 / 1.1 = 6.36
  EXPECT_TRUE(logs.contains("Removed Haste effect: Buff(Speed(10))"));
  // Ann is the only client of the map, so each event has a single copy and the order of the copies
  // is the order of the list.
  const auto expired = game.sent<BuffExpiredEvent>();
  ASSERT_EQ(expired.size(), 2u);
  EXPECT_EQ(expired[0].event, (BuffExpiredEvent{1, 0}));
  EXPECT_EQ(expired[1].event, (BuffExpiredEvent{1, 1}));
  ASSERT_EQ(game.active(ann).size(), 1u);
  EXPECT_EQ(game.active(ann)[0].def_id, 2u);
}

TEST(ActiveBuffs, AnUnknownBuffIsReportedEveryStepAndExpiresWithoutARevert) {
  engine::log::CaptureSink logs;
  BuffApp game(short_buffs());
  const Entity ann = game.player(1, 0.0f, 0.0f, stats_with(100));
  give(game, ann, {7});
  // Stops one step before the one-second timer ends; the lookup fails once in each step, hence 127
  // errors.
  game.step(127);
  EXPECT_EQ(logs.count(engine::log::Level::Error, "Could not find buff definition for id 7"), 127u);
  game.step();
  EXPECT_FALSE(game.of<ActiveBuffs>(ann));
  EXPECT_EQ(game.of<common::Stats>(ann)->speed, 100u);
  // The end is announced even though there was no definition to revert with.
  ASSERT_EQ(game.sent<BuffExpiredEvent>().size(), 1u);
  EXPECT_EQ(game.sent<BuffExpiredEvent>()[0].event, (BuffExpiredEvent{1, 7}));
}

// The `applied` flag decides what a clean-up does with an entry: Guard is reverted and announced,
// while buff 7 never changed the stats and so gets neither.
TEST(BuffCleanup, WithoutDropTheAppliedBuffsAreRevertedAndAnnouncedAndTheListGoes) {
  engine::log::CaptureSink logs;
  BuffApp game(short_buffs());
  const Entity ann = game.player(1, 0.0f, 0.0f, stats_with(200, 40));
  give(game, ann, {1, 7});  // 7 is never applied
  game.step();
  EXPECT_EQ(game.of<common::Stats>(ann)->physical_defense, 60u);
  // Two requests in one pass (the round start writes two): the stats go back once.
  game.world().send_event(CleanupBuffsEvent{ann, false});
  // A second revert would show in the stats: 60 / 1.5 = 40 is right, and dividing again would
  // leave 26.
  game.world().send_event(CleanupBuffsEvent{ann, false});
  game.step();
  EXPECT_EQ(*game.of<common::Stats>(ann), stats_with(200, 40));
  EXPECT_FALSE(game.of<ActiveBuffs>(ann));
  const auto expired = game.sent<BuffExpiredEvent>();
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].event, (BuffExpiredEvent{1, 1}));
  EXPECT_EQ(logs.count(engine::log::Level::Info, "  ↩️  Reverted Guard effect"), 1u);
  EXPECT_TRUE(logs.contains("  📤 Sent expired event for buff def_id 1"));
  EXPECT_TRUE(game.ground().empty());
}

// The clean-up turns each entry into a spawn request, and the spawn system is ordered after it, so
// the buffs lie on the ground within one step. The drop does not look at `applied`: buff 7 is
// logged as dropped too, and its request then fails for want of a definition.
TEST(BuffCleanup, WithDropEveryBuffLiesWhereThePlayerFellInTheSameStep) {
  engine::log::CaptureSink logs;
  BuffApp game(short_buffs());
  const Entity ann = game.player(1, 300.0f, -40.0f, stats_with(200));
  give(game, ann, {0, 2, 7});  // 7 is unapplied (and unknown: no ground buff comes of it)
  game.step();
  game.world().send_event(CleanupBuffsEvent{ann, true});
  game.step();
  std::size_t dropped = 0;
  for (const std::string& line : logs.messages(engine::log::Level::Info)) {
    if (line.starts_with("  📦 Dropping buff with def_id ")) ++dropped;
  }
  EXPECT_EQ(dropped, 3u);
  const std::vector<Entity> ground = game.ground();
  ASSERT_EQ(ground.size(), 2u);
  for (Entity buff : ground) {
    const engine::Vec3 at = game.of<engine::Transform>(buff)->translation;
    // The place is scattered by at most 20 units on each axis around the player at (300, -40).
    EXPECT_LE(std::fabs(at.x - 300.0f), 20.0f);
    EXPECT_LE(std::fabs(at.y + 40.0f), 20.0f);
    EXPECT_EQ(game.of<map::MapMarker>(buff)->value, "arena.tmx");
  }
  EXPECT_EQ(game.of<BuffDefId>(ground[0])->value, 0u);
  EXPECT_EQ(game.of<BuffDefId>(ground[1])->value, 2u);
  EXPECT_EQ(game.of<common::Stats>(ann)->speed, 200u);
  EXPECT_FALSE(game.of<ActiveBuffs>(ann));
}

// A player without a list is still logged as cleaned up, but nothing lands on the ground. The
// exact comparison also shows that the request for the missing entity writes nothing.
TEST(BuffCleanup, APlayerWithoutBuffsOnlyGetsItsTwoLines) {
  engine::log::CaptureSink logs;
  BuffApp game(short_buffs());
  const Entity ann = game.player(4);
  game.world().send_event(CleanupBuffsEvent{ann, true});
  game.world().send_event(CleanupBuffsEvent{engine::Entity{99, 1}, true});  // no such player: no word
  game.step();
  EXPECT_EQ(logs.messages(engine::log::Level::Info, "mechanics_core::buff"),
            (std::vector<std::string>{"🧹 Cleaning up buffs for player 4 (drop: true)",
                                      "  🧽 Removed ActiveBuffs component from player 4"}));
}

// Removing the whole list must not take along a buff picked up in the same step. Bo covers the
// list emptied by expiry, Ann the one cleared by request.
TEST(BuffCleanup, APickupInTheStepOfAClearOrAnExpiryKeepsItsList) {
  BuffApp game(short_buffs());
  const Entity ann = game.player(1);
  const Entity bo = game.player(2);
  // Both ground buffs are placed before Haste is given, because each `place` runs a step that
  // would otherwise use up some of its one second.
  const Entity focus = game.place(2);
  const Entity guard = game.place(1);
  give(game, bo, {0});
  game.step(127);
  game.touch(bo, focus);  // in the step in which bo's Haste runs out and its list empties
  game.touch(ann, guard);
  game.world().send_event(CleanupBuffsEvent{ann, false});  // a clear arriving with ann's first pickup
  game.step();
  ASSERT_TRUE(game.of<ActiveBuffs>(bo));
  ASSERT_EQ(game.active(bo).size(), 1u);
  EXPECT_EQ(game.active(bo)[0].def_id, 2u);
  ASSERT_TRUE(game.of<ActiveBuffs>(ann));
  EXPECT_EQ(game.active(ann)[0].def_id, 1u);
}

}  // namespace
}  // namespace mechanics_core::buff
