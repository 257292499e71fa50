// The monster's melee swing: when it comes, what it rolls, the notice and the sensor.

#include "core/monster/ai/melee.hpp"

#include <gtest/gtest.h>

#include "core/monster/tests/monster_app.hpp"
#include "engine/log/log.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::monster::ai {
namespace {

using engine::Entity;
using monster::testing::MonsterApp;

// A speed of 0 gives the same ten seconds as a speed of 1, and 20 gives 10 / 20 = 0.5.
TEST(MonsterMeleeRules, CooldownAndDamage) {
  EXPECT_EQ(monster_melee_cooldown_secs(0), 10.0f);
  EXPECT_EQ(monster_melee_cooldown_secs(1), 10.0f);
  EXPECT_EQ(monster_melee_cooldown_secs(20), 0.5f);
  struct Case {
    uint32_t attack;
    int32_t variance;
    bool critical;
    uint32_t damage;
  };
  // The variance is added as points, the sum is held to at least 1, and only then does a critical
  // double it: 3 - 10 becomes 1, or 2 with a critical, while (50 + 10) × 2 is 120. The last case
  // would pass the 32-bit maximum, so the damage has to stop there and not wrap round.
  const Case cases[] = {{3, -10, false, 1}, {3, -10, true, 2}, {50, 10, true, 120}, {50, -10, false, 40},
                        {4294967295u, 10, true, 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(monster_melee_damage(c.attack, c.variance, c.critical), c.damage);
}

// One wolf at the origin, with attack and size fixed so that damage and sensor shape can be worked
// out by hand. gtest builds the fixture anew for each test, so no cooldown or sensor carries over.
class MonsterMelee : public ::testing::Test {
 protected:
  MonsterMelee() {
    MonsterDefinition def = monster::testing::definition();
    def.size = {12.0f, 20.0f};
    def.stats.physical_attack = 50;
    // Zero on purpose: a low roll must still be critical, which shows the minimum chance at work.
    def.stats.crit_chance = 0;
    wolf = m.spawn_monster(0, 0, def);
    m.at<common::Angle>(wolf).value = 0.0f;
  }
  // Attacking, its cooldown over, aimed at `target`.
  void ready(Entity target) {
    m.world().insert(wolf, MonsterTarget{target});
    *m.world().get_mut<MonsterState>(wolf) = MonsterState::Attacking;
    // Twenty seconds outlast the longest cooldown, which is 10, so the timer is finished whatever
    // the attack speed.
    m.at<common::AttackTimer>(wolf).cooldown.tick(engine::Duration::from_secs(20));
    // Out of the target choice's reach: the state set here stays.
    m.world().remove<MonsterAI>(wolf);
  }
  // Searches the whole world, so an empty result means no swing left a sensor on any map.
  std::vector<Entity> sensors() {
    std::vector<Entity> out;
    for (Entity e : m.world().entities()) {
      if (m.world().has<common::MeleeAttack>(e)) out.push_back(e);
    }
    return out;
  }

  MonsterApp m;
  Entity wolf;
  engine::log::CaptureSink log;
};

TEST_F(MonsterMelee, ASwingAt70RollsTellsTheMapAndPutsASensorInFront) {
  const Entity ann = m.spawn_player(11, 70, 0);
  // A client on another map, there to show that the notice does not reach it.
  m.spawn_player(12, 1000, 0, "bo_snow.tmx");
  ready(ann);
  {
    // Variance +10 (word 20), roll 4: critical, since the chance is at least 5.
    engine::random::ScriptedDraws draws({20, 4});
    // The first word sets the variance and the second is the critical roll, so the damage is (50 +
    // 10) × 2 = 120.
    m.step();
  }
  const std::vector<Entity> hits = sensors();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(m.of<common::MeleeAttack>(hits[0]), (common::MeleeAttack{wolf, 120, true}));
  // Facing angle 0, the whole offset of 30 falls on x.
  EXPECT_EQ(m.of<engine::Transform>(hits[0]).translation, (engine::Vec3{30.0f, 0.0f, 0.0f}));
  EXPECT_EQ(m.of<map::MapMarker>(hits[0]).value, monster::testing::kMap);
  EXPECT_EQ(m.of<collisions::Collider>(hits[0]),
            (collisions::Collider{collisions::ColliderShape::Capsule{12.0f, 20.0f}, 4, 0x1b, true}));
  EXPECT_TRUE(m.world().has<network::Replicated>(hits[0]));
  EXPECT_EQ(m.of<common::MeleeAttackTimer>(hits[0]).value.duration(),
            engine::Timer::from_seconds(0.3f, engine::TimerMode::Once)->duration());
  // Only the clients of the monster's map hear of it.
  const auto swings = m.sent<common::MeleeSwingEvent>();
  ASSERT_EQ(swings.size(), 1u);
  EXPECT_EQ(swings[0].mode, network::SendMode::direct(11));
  EXPECT_EQ(swings[0].event, (common::MeleeSwingEvent{10000, {0.0f, 0.0f}}));
  EXPECT_TRUE(log.contains("Monster 10000 attacking: base 50, variance 10, crit true, final damage 120"));
  // The cooldown restarts at 10 / attack speed.
  EXPECT_EQ(m.of<common::AttackTimer>(wolf).cooldown.duration(),
            engine::Timer::from_seconds(0.5f, engine::TimerMode::Once)->duration());
  // A timer left finished would allow another swing on the very next step.
  EXPECT_FALSE(m.of<common::AttackTimer>(wolf).cooldown.finished());

  // A roll of 5 against the minimum chance of 5 is no critical.
  m.at<common::AttackTimer>(wolf).cooldown.tick(engine::Duration::from_secs(1));
  *m.world().get_mut<MonsterState>(wolf) = MonsterState::Attacking;
  {
    // Word 0 is the lowest variance, so without a critical the damage is 50 - 10 = 40.
    engine::random::ScriptedDraws draws({0, 5});
    m.step();
  }
  EXPECT_TRUE(log.contains("Monster 10000 attacking: base 50, variance -10, crit false, final damage 40"));
}

TEST_F(MonsterMelee, NoSwingBeyond70NorInLearnNorWhileTheCooldownRuns) {
  const Entity ann = m.spawn_player(11, 70.01f, 0);
  ready(ann);
  m.step();
  EXPECT_TRUE(sensors().empty());
  // A target out of reach must not use up the cooldown: the monster can still swing once the
  // player comes closer.
  EXPECT_TRUE(m.of<common::AttackTimer>(wolf).cooldown.finished());

  // Well within reach and with the cooldown over, so only the Learn round holds the swing back.
  m.place(ann, 50, 0);
  m.enter_round(state::RoundState{state::round_state::Learn{}});
  m.step(2);
  EXPECT_TRUE(sensors().empty());

  // In Learn the cooldown does not run either.
  m.at<common::AttackTimer>(wolf).cooldown = *engine::Timer::from_seconds(0.5f, engine::TimerMode::Once);
  m.step(3);
  // Exactly zero after three steps: the timer stands still in Learn and is not merely slowed.
  EXPECT_EQ(m.of<common::AttackTimer>(wolf).cooldown.elapsed(), engine::Duration{});
  m.enter_round(state::RoundState{state::round_state::Hunt{}});
  m.step();
  // The same timer goes on from where it stood once Hunt begins, and one step is enough to show
  // it.
  EXPECT_GT(m.of<common::AttackTimer>(wolf).cooldown.elapsed(), engine::Duration{});
}

}  // namespace
}  // namespace mechanics_core::monster::ai
