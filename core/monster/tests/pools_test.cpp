// Monster pools, attack and cast states, and melee sensors: the fixed-step upkeep of the monster
// plugin.

#include "core/monster/pools.hpp"

#include <gtest/gtest.h>

#include "core/monster/tests/monster_app.hpp"

namespace mechanics_core::monster {
namespace {

using engine::Entity;
using testing::MonsterApp;

TEST(MonsterRegeneration, ThousandthsAddUpAndThePoolStopsAtItsMaximum) {
  struct Case {
    common::Pool before;
    uint32_t ms;
    bool keep_empty;
    common::Pool after;
  };
  const Case cases[] = {
      {{50, 5, 100, 980}, 7, true, {51, 5, 100, 15}},
      {{50, 5, 100, 0}, 7, true, {50, 5, 100, 35}},
      {{100, 5, 100, 400}, 7, true, {100, 5, 100, 400}},      // full: nothing gathers
      {{99, 1000, 100, 0}, 7, true, {100, 1000, 100, 0}},     // never beyond the maximum
      {{0, 5, 100, 990}, 7, true, {0, 5, 100, 990}},          // health at 0 stays
      {{0, 5, 100, 990}, 7, false, {1, 5, 100, 25}},          // mana and stamina at 0 refill
  };
  for (const Case& c : cases) {
    common::Pool pool = c.before;
    regenerate_monster_pool(pool, c.ms, c.keep_empty);
    EXPECT_EQ(pool, c.after) << c.before.current << "/" << c.before.max;
    EXPECT_EQ(pool.regen_accumulator, c.after.regen_accumulator);
  }
}

class MonsterUpkeep : public ::testing::Test {
 protected:
  MonsterUpkeep() {
    monster = m.spawn_monster(0, 0);
    // Out of the AI's reach, so that the states set here stay.
    m.world().remove<MonsterAI>(monster);
  }
  MonsterApp m;
  Entity monster;
};

TEST_F(MonsterUpkeep, HealthRegeneratesAtSevenMillisecondsAStep) {
  m.at<common::Health>(monster) = {{50, 5, 100, 0}};
  m.at<common::Mana>(monster) = {{50, 0, 50, 123}};
  m.step(28);
  EXPECT_EQ(m.of<common::Health>(monster).current, 50u);
  m.step();
  EXPECT_EQ(m.of<common::Health>(monster).current, 51u);
  EXPECT_EQ(m.of<common::Health>(monster).regen_accumulator, 15u);
  // A full pool keeps the accumulator it had.
  EXPECT_EQ(m.of<common::Mana>(monster).regen_accumulator, 123u);
}

TEST_F(MonsterUpkeep, OnlyAttackingEndsWithTheAttackStateTimer) {
  *m.world().get_mut<MonsterState>(monster) = MonsterState::Attacking;
  m.step(38);
  EXPECT_EQ(m.of<MonsterState>(monster), MonsterState::Attacking);
  m.step();  // 39 steps: 0.3 s
  EXPECT_EQ(m.of<MonsterState>(monster), MonsterState::Idle);
  EXPECT_FALSE(m.of<common::AttackTimer>(monster).attack_state.finished());
  EXPECT_EQ(m.of<common::AttackTimer>(monster).attack_state.elapsed(), engine::Duration{});

  // A chasing monster keeps its state whatever its timer says.
  *m.world().get_mut<MonsterState>(monster) = MonsterState::Chasing;
  m.at<common::AttackTimer>(monster).attack_state.tick(engine::Duration::from_secs(1));
  m.step();
  EXPECT_EQ(m.of<MonsterState>(monster), MonsterState::Chasing);
}

TEST_F(MonsterUpkeep, CastingEndsWithItsTimerWhichGoes) {
  *m.world().get_mut<MonsterState>(monster) = MonsterState::Casting;
  m.step(5);
  EXPECT_EQ(m.of<MonsterState>(monster), MonsterState::Casting);  // no timer: stays

  // Three systems count a casting monster's timer each step (this one and two of the AI's): 0.3 s
  // are over in the 13th step.
  m.world().insert(monster, common::CastingTimer{*engine::Timer::from_seconds(0.3f, engine::TimerMode::Once)});
  m.step(12);
  EXPECT_EQ(m.of<MonsterState>(monster), MonsterState::Casting);
  m.step();
  EXPECT_EQ(m.of<MonsterState>(monster), MonsterState::Idle);
  EXPECT_FALSE(m.world().has<common::CastingTimer>(monster));
}

TEST_F(MonsterUpkeep, AMeleeSensorGoesInTheStepItsLifetimeEnds) {
  const Entity sensor =
      m.world().spawn(common::MeleeAttackTimer{*engine::Timer::from_seconds(0.3f, engine::TimerMode::Once)});
  const Entity child = m.world().spawn(common::Level{1});
  m.world().add_child(sensor, child);
  m.step(38);
  EXPECT_TRUE(m.world().contains(sensor));
  m.step();
  EXPECT_FALSE(m.world().contains(sensor));
  EXPECT_FALSE(m.world().contains(child));
}

}  // namespace
}  // namespace mechanics_core::monster
