// The chase action, run by the monster's own thinker: closing in, reaching 70 units, failing
// without a target, being stuck, and being cancelled.

#include "core/monster/ai/chase.hpp"

#include <gtest/gtest.h>

#include "core/monster/ai/scoring.hpp"
#include "core/monster/tests/monster_app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster::ai {
namespace {

using engine::Entity;
using engine::ai::ActionState;
using monster::testing::MonsterApp;

class MonsterChase : public ::testing::Test {
 protected:
  Entity spawn(uint32_t speed) {
    MonsterDefinition def = monster::testing::definition();
    def.stats.speed = speed;
    const Entity e = m.spawn_monster(0, 0, def);
    m.world().insert(e, monster_thinker("Wolf", 10000));
    return e;
  }
  // The monster's chase action, if it has one.
  std::optional<Entity> chase_of(Entity monster) {
    for (Entity e : m.world().entities()) {
      const auto* actor = m.world().get<engine::ai::Actor>(e);
      if (actor && actor->value == monster && m.world().has<ChasePlayer>(e)) return e;
    }
    return std::nullopt;
  }
  ActionState action_state(Entity monster) { return m.of<ActionState>(*chase_of(monster)); }
  float x(Entity e) { return m.of<engine::Transform>(e).translation.x; }

  MonsterApp m;
  engine::log::CaptureSink log;
};

TEST_F(MonsterChase, ClosesInStraightWithoutAPathUntilTheCastChoiceTakesOver) {
  const Entity wolf = spawn(100);
  const Entity ann = m.spawn_player(11, 150, 0);
  m.step(4);  // thinker, target, chase picked, requested → executing
  ASSERT_TRUE(chase_of(wolf));
  EXPECT_TRUE(log.contains("Monster 10000 starting chase"));
  EXPECT_EQ(m.of<MonsterState>(wolf), MonsterState::Chasing);

  // 100 units a second on the frame time.
  const float before = x(wolf);
  m.step();
  EXPECT_FLOAT_EQ(x(wolf) - before, 100.0f / 128.0f);
  EXPECT_FLOAT_EQ(m.of<common::Angle>(wolf).value, 0.0f);

  // Within 70 in sight the cast choice comes first: the chase is called off there.
  for (int i = 0; i < 2 * 128 && x(ann) - x(wolf) > 70.0f; ++i) m.step();
  const float stop = x(wolf);
  EXPECT_GT(x(ann) - stop, 69.0f);
  m.step(10);
  EXPECT_EQ(x(wolf), stop);
  EXPECT_TRUE(log.contains("Monster 10000 chase cancelled, aborting aggression"));
}

TEST_F(MonsterChase, OutOfSightItChasesTo70AndTurnsToAttacking) {
  const Entity wolf = spawn(100);
  const Entity ann = m.spawn_player(11, 150, 0);
  m.step(4);
  ASSERT_EQ(action_state(wolf), ActionState::Executing);
  // A wall between them: the cast choice scores 0.1 and the chase goes on.
  m.world().spawn(map::Obstacle{map::ObstacleShape{map::ObstacleShape::Rectangle{{2, 50}}}, {40, 0}},
                  engine::Transform::from_xyz(40, 0, 0), map::MapMarker{monster::testing::kMap});
  m.place(ann, x(wolf) + 70.01f, 0);
  const float before = x(wolf);
  m.step();
  EXPECT_GT(x(wolf), before);
  EXPECT_EQ(action_state(wolf), ActionState::Executing);

  m.place(ann, x(wolf) + 70.0f, 0);
  m.step();
  EXPECT_EQ(m.of<MonsterState>(wolf), MonsterState::Attacking);
  EXPECT_EQ(action_state(wolf), ActionState::Success);
  EXPECT_TRUE(log.contains("Monster 10000 reached attack range of target"));
}

TEST_F(MonsterChase, AMonsterThatCannotMoveReportsBeingStuckEveryTwoSeconds) {
  const Entity wolf = spawn(0);
  m.spawn_player(11, 150, 0);
  m.step(4);
  log.clear();
  m.step(2 * 128 + 10);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Monster 10000 is stuck, using direct movement"), 1u);
  EXPECT_EQ(x(wolf), 0.0f);
  EXPECT_EQ(action_state(wolf), ActionState::Executing);
}

TEST_F(MonsterChase, ATargetOnAnotherMapFailsTheChaseAndPausesTheMonster) {
  const Entity wolf = spawn(100);
  const Entity ann = m.spawn_player(11, 150, 0);
  m.step(5);
  ASSERT_EQ(action_state(wolf), ActionState::Executing);
  // The chase sees it before the target choice drops the target.
  m.at<map::MapMarker>(ann).value = "bo_snow.tmx";
  m.app().update();
  EXPECT_TRUE(log.contains("Monster 10000 target on different map"));
  EXPECT_FALSE(m.of<MonsterAI>(wolf).decision_cooldown.finished());
  EXPECT_EQ(m.of<MonsterState>(wolf), MonsterState::Idle);
  // During the pause the chase is cancelled and stays so.
  const float at = x(wolf);
  m.at<map::MapMarker>(ann).value = monster::testing::kMap;
  m.step(64);
  EXPECT_EQ(x(wolf), at);
  EXPECT_EQ(action_state(wolf), ActionState::Cancelled);
  // After it, the chase is aborted, picked again and goes on.
  m.step(128);
  EXPECT_TRUE(log.contains("Monster 10000 chase cancelled, aborting aggression"));
  EXPECT_GT(x(wolf), at);
}

TEST_F(MonsterChase, CastingAndTheLearnPhaseCancelTheChase) {
  const Entity wolf = spawn(100);
  m.spawn_player(11, 150, 0);
  m.step(5);
  ASSERT_EQ(action_state(wolf), ActionState::Executing);
  *m.world().get_mut<MonsterState>(wolf) = MonsterState::Casting;
  m.step();
  EXPECT_EQ(action_state(wolf), ActionState::Cancelled);
  const float at = x(wolf);
  m.step(3);
  EXPECT_EQ(action_state(wolf), ActionState::Cancelled);
  EXPECT_EQ(x(wolf), at);

  *m.world().get_mut<MonsterState>(wolf) = MonsterState::Chasing;
  m.enter_round(state::RoundState{state::round_state::Learn{}});
  m.step(3);
  EXPECT_EQ(action_state(wolf), ActionState::Cancelled);
  EXPECT_EQ(x(wolf), at);
}

}  // namespace
}  // namespace mechanics_core::monster::ai
