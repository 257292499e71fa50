// Which player a monster is after: acquiring, keeping and losing targets, attackers, the state
// that follows, the Learn phase, and the player id the path planner chases.

#include "core/monster/ai/targets.hpp"

#include <gtest/gtest.h>

#include "core/monster/tests/monster_app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster::ai {
namespace {

using engine::Entity;
using monster::testing::MonsterApp;

// Aggro range 200: 300 with a target, 400 with an attacker.
class MonsterTargets : public ::testing::Test {
 protected:
  // The monster stands at the origin, so a player's distance is simply the length of its position.
  MonsterTargets() { monster = m.spawn_monster(0, 0); }

  // No target means that the component is absent, so nullopt here shows that it was removed or
  // never added.
  std::optional<Entity> target() {
    const MonsterTarget* t = m.world().get<MonsterTarget>(monster);
    return t ? std::optional{t->value} : std::nullopt;
  }
  MonsterState state() { return m.of<MonsterState>(monster); }
  // The id is kept in MonsterAI, apart from the MonsterTarget entity. The tests check both, since
  // a change of target has to update the two together.
  std::optional<uint64_t> target_id() { return m.of<MonsterAI>(monster).target_id; }
  void attacked_by(Entity player) { m.world().insert(monster, common::LastAttacker{player}); }
  // One second is enough to finish the melee cooldown, without which a monster in reach stays
  // Chasing.
  void cooldown_over() { m.at<common::AttackTimer>(monster).cooldown.tick(engine::Duration::from_secs(1)); }

  MonsterApp m;
  Entity monster;
  engine::log::CaptureSink log;
};

TEST_F(MonsterTargets, TheNearestLivingPlayerStrictlyWithinRangeIsAcquired) {
  // Alone for the first step, so that the limit is tested with nobody else to choose: 200 is not
  // less than 200.
  const Entity far = m.spawn_player(11, 200, 0);  // exactly the range: not acquired
  m.step();
  EXPECT_EQ(target(), std::nullopt);
  EXPECT_EQ(state(), MonsterState::Idle);
  EXPECT_EQ(target_id(), std::nullopt);

  const Entity first = m.spawn_player(12, 0, 150);
  const Entity second = m.spawn_player(13, -150, 0);  // as near: the first met wins
  m.spawn_player(14, 0, 100, "bo_snow.tmx");          // nearer, but on another map
  const Entity dead = m.spawn_player(16, 10, 0);      // nearest, but dead
  m.world().insert(dead, player::Dead{});
  (void)far;
  (void)second;
  // Of the five players only the two at 150 qualify, and the one spawned earlier is taken.
  m.step();
  EXPECT_EQ(target(), first);
  EXPECT_EQ(state(), MonsterState::Chasing);
  EXPECT_EQ(target_id(), 12u);
  EXPECT_TRUE(log.contains(fmt::format("Monster 10000 acquiring new target entity: {:?}", first)));
}

// Each monster has a different answer: west is 120 away from the first, east is 520 - 400 = 120
// from the second, and the player on the snow map is 30 from the third. That player is also 30
// from the first monster's position, nearer than west, so a search that ignored maps would choose
// wrongly. The fourth monster has nobody within 200.
TEST_F(MonsterTargets, MonstersSearchingInTheSameStepEachFindTheNearestOnTheirOwnMap) {
  const Entity west = m.spawn_player(11, -120, 0);
  const Entity east = m.spawn_player(12, 520, 0);
  const Entity snow = m.spawn_player(13, 30, 0, "bo_snow.tmx");
  const Entity near_east = m.spawn_monster(400, 0, monster::testing::definition(), 10001);
  const Entity on_snow = m.spawn_monster(0, 0, monster::testing::definition(), 10002, "bo_snow.tmx");
  const Entity alone = m.spawn_monster(5000, 0, monster::testing::definition(), 10003);
  m.step();
  EXPECT_EQ(target(), west);
  const auto target_of = [&](Entity e) -> std::optional<Entity> {
    const MonsterTarget* t = m.world().get<MonsterTarget>(e);
    return t ? std::optional{t->value} : std::nullopt;
  };
  EXPECT_EQ(target_of(near_east), east);
  EXPECT_EQ(target_of(on_snow), snow);
  EXPECT_EQ(target_of(alone), std::nullopt);
  EXPECT_EQ(m.of<MonsterAI>(on_snow).target_id, 13u);
}

TEST_F(MonsterTargets, AKeptTargetSetsChasingOrAttackingAndIsLostBeyondItsReach) {
  const Entity ann = m.spawn_player(11, 100, 0);
  m.step();
  ASSERT_EQ(target(), ann);

  // Exactly 70: within attack range, but only once the melee cooldown is over.
  m.place(ann, 70, 0);
  m.step();
  // The distance limit is inclusive, so the running cooldown is all that keeps the monster from
  // Attacking here.
  EXPECT_EQ(state(), MonsterState::Chasing);
  cooldown_over();
  m.step();
  EXPECT_EQ(state(), MonsterState::Attacking);
  m.place(ann, 70.01f, 0);
  m.step();
  EXPECT_EQ(state(), MonsterState::Chasing);

  // With a target the range is 300; it is kept up to 1.3 times that.
  m.place(ann, 390, 0);
  // 1.3 × 300 = 390, and the limit itself still keeps the target, unlike the strict limit for
  // acquiring one.
  m.step();
  EXPECT_EQ(target(), ann);
  m.place(ann, 391, 0);
  m.step();
  // At 391 she is also outside the plain range of 200, so the same step does not pick her up
  // again.
  EXPECT_EQ(target(), std::nullopt);
  EXPECT_EQ(state(), MonsterState::Idle);
  EXPECT_EQ(target_id(), std::nullopt);
}

TEST_F(MonsterTargets, ATargetThatDiesOrLeavesTheMapIsReplacedOrDropped) {
  const Entity ann = m.spawn_player(11, 100, 0);
  const Entity bob = m.spawn_player(12, 150, 0);
  m.step();
  ASSERT_EQ(target(), ann);
  m.world().insert(ann, player::Dead{});
  // One step both drops the dead target and finds the next: Bob at 150 is within 200, so the
  // monster is not left without a target in between.
  m.step();
  EXPECT_EQ(target(), bob);
  EXPECT_EQ(target_id(), 12u);
  // Ann is dead by now, so when Bob leaves there is nobody to replace him and the target, state
  // and id are all cleared.
  m.at<map::MapMarker>(bob).value = "bo_snow.tmx";
  m.step();
  EXPECT_EQ(target(), std::nullopt);
  EXPECT_EQ(state(), MonsterState::Idle);
  EXPECT_EQ(target_id(), std::nullopt);
}

// This holds for a monster that has no target yet: 1000 is far beyond even the doubled range of
// 400. With a target, an attacker has to meet the distance rules of the next test.
TEST_F(MonsterTargets, AnAttackerIsTakenAtOnceWhateverTheDistance) {
  const Entity sniper = m.spawn_player(11, 1000, 0);
  attacked_by(sniper);
  m.step();
  EXPECT_EQ(target(), sniper);
  EXPECT_EQ(state(), MonsterState::Chasing);
  EXPECT_EQ(target_id(), 11u);
  EXPECT_TRUE(log.contains(fmt::format("Monster 10000 targeting attacker entity: {:?}", sniper)));

  // The attacker dies: forgotten, and with it the doubled range; the target is lost.
  m.world().insert(sniper, player::Dead{});
  m.step();
  EXPECT_FALSE(m.world().has<common::LastAttacker>(monster));
  EXPECT_EQ(target(), std::nullopt);
}

TEST_F(MonsterTargets, AnotherAttackerReplacesATargetThatIsFarOrClearlyFarther) {
  // With an attacker the range is 400.
  struct Case {
    float target_at;
    float attacker_at;
    bool switches;
  };
  // The limits work out as 0.75 × 400 = 300 and 0.8 × 200 = 160. A target at 360 is past the
  // first, so the attacker at 200 takes over. For a target at 200, an attacker at 180 is not near
  // enough and one at 140 is.
  const Case cases[] = {
      {360, 200, true},   // the target beyond 0.75 of the range
      {200, 180, false},  // not below 0.8 × 200
      {200, 140, true},
      {200, 400, false},  // the attacker not within the range
  };
  for (const Case& c : cases) {
    // A fresh app for each case, so that a switch in one leaves no target or attacker behind for
    // the next.
    MonsterApp app;
    const Entity wolf = app.spawn_monster(0, 0);
    const Entity ann = app.spawn_player(11, 100, 0);
    // Ann has to be the target before Bob attacks, or he would be taken at once and no comparison
    // made.
    app.step();
    ASSERT_EQ(app.of<MonsterTarget>(wolf).value, ann);
    const Entity bob = app.spawn_player(12, 0, 0);
    app.place(ann, c.target_at, 0);
    // Bob goes to the other side of the monster. Only distance counts, so the sign makes no
    // difference.
    app.place(bob, -c.attacker_at, 0);
    app.world().insert(wolf, common::LastAttacker{bob});
    app.step();
    EXPECT_EQ(app.of<MonsterTarget>(wolf).value, c.switches ? bob : ann) << c.target_at << " / " << c.attacker_at;
    EXPECT_EQ(app.of<MonsterAI>(wolf).target_id, c.switches ? 12u : 11u);
  }
}

TEST_F(MonsterTargets, NobodyIsChasedInTheLearnPhaseAndACastFreezesTheChoice) {
  const Entity ann = m.spawn_player(11, 100, 0);
  m.step();
  ASSERT_EQ(target(), ann);
  m.enter_round(state::RoundState{state::round_state::Learn{}});
  m.step(2);
  EXPECT_EQ(target(), std::nullopt);
  EXPECT_EQ(state(), MonsterState::Idle);
  EXPECT_EQ(target_id(), std::nullopt);

  // Ann is still alive at 100, so in Hunt she would be acquired again if the cast did not hold the
  // choice back.
  m.enter_round(state::RoundState{state::round_state::Hunt{}});
  *m.world().get_mut<MonsterState>(monster) = MonsterState::Casting;
  m.step(2);
  EXPECT_EQ(target(), std::nullopt);
  // The cast also keeps its state: having no target does not turn it to Idle.
  EXPECT_EQ(state(), MonsterState::Casting);
}

}  // namespace
}  // namespace mechanics_core::monster::ai
