// Monster spell casting: the Attack score of ready spells, the cast action's checks and what a
// cast start changes, the aim while casting, the end of a cast, and a death while charging.

#include "core/monster/ai/casting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/monster/ai/scoring.hpp"
#include "core/monster/death.hpp"
#include "core/monster/tests/monster_app.hpp"
#include "core/spell/components.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster::ai {
namespace {

using engine::Entity;
using engine::ai::ActionState;
using monster::testing::MonsterApp;

// The 2 s cooldown and 1 s cast time are the bases from which the tests below work out their
// expected durations.
spell::SpellDefinition bolt(uint32_t id, float range, uint32_t cost = 10) {
  spell::SpellDefinition d;
  d.id = id;
  d.name = "Bolt " + std::to_string(id);
  d.cost = cost;
  d.cooldown = 2.0f;
  d.range = range;
  d.cast_time = 1.0f;
  d.speed = 300.0f;
  d.radius = 10.0f;
  return d;
}

// Each entry is a spell id and whether it is cooling down. The cooldown timers start with zero
// duration, so a cooldown set by a cast shows up as a nonzero one.
common::Spellbook book(std::initializer_list<std::pair<uint32_t, bool>> entries) {
  common::Spellbook b;
  for (auto [id, cooling] : entries) b.list.push_back({id, 1, engine::Timer(engine::Duration{}, engine::TimerMode::Once), cooling});
  return b;
}

// Bolt 1 has range 100 and still scores at distance 100, so the range is inclusive. Bolts 0 and 2
// would reach a target at 50, yet while cooling down they leave only the 0.7 for being close, and
// that is gone at 80. Without sight, even a ready spell with range 400 yields just 0.1.
TEST(MonsterCastingRules, TheAttackScoreOfReadySpells) {
  const spell::SpellDefinitions defs{{{bolt(0, 200), bolt(1, 100), bolt(2, 400)}}};
  struct Case {
    common::Spellbook spells;
    bool in_sight;
    float distance;
    float score;
  };
  const Case cases[] = {
      {book({{0, false}}), true, 100, 0.9f},
      {book({{1, false}, {2, false}}), true, 100, 1.0f},  // the best of them
      {book({{0, true}, {2, true}}), true, 50, 0.7f},       // all cooling down, within arm's reach
      {book({{0, true}, {2, true}}), true, 80, 0.0f},
      {book({{1, false}}), true, 150, 0.0f},                // out of its range
      {book({{7, false}}), true, 50, 0.7f},                 // an unknown spell counts for nothing
      {book({{2, false}}), false, 100, 0.1f},               // no sight
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(attack_score(c.in_sight, c.distance, c.spells, defs), c.score) << c.distance;

  // The reduction is a percentage that stops at half: 20 turns 10 s into 8 s, but 80 gives 5 s and
  // not 2 s.
  EXPECT_EQ(monster_spell_cooldown(10.0f, 80), 5.0f);
  EXPECT_EQ(monster_spell_cooldown(10.0f, 20), 8.0f);
  // The cast time stat is a percentage of the base, so 150 makes 1.5 s of 1 s. A stat of 10 would
  // make 0.1 s, but the result does not fall below 0.2 s here.
  EXPECT_EQ(monster_cast_seconds(1.0f, 10), 0.2f);
  EXPECT_EQ(monster_cast_seconds(1.0f, 150), 1.5f);
}

// A guardian with three spells standing still, its thinker on, and a player 100 away.
class MonsterCasting : public ::testing::Test {
 protected:
  // Speed 0 keeps the guardian 100 away from the player, inside the range of 200 that its three
  // spells share. A cooldown reduction of 20 and a cast time of 150 turn the bolts' 2 s and 1 s
  // into 1.6 s and 1.5 s. The third spell costs 30 instead of 10, so the mana left tells whether
  // it was the one cast.
  MonsterCasting() {
    m.world().insert_resource(spell::SpellDefinitions{{{bolt(0, 200), bolt(1, 200), bolt(2, 200, 30)}}});
    record_casts();
    MonsterDefinition def = monster::testing::definition(0, "Guardian");
    def.stats.speed = 0;
    def.stats.cooldown_reduction = 20;
    def.stats.cast_time = 150;
    def.mana = {100, 0, 100, 0};
    def.spell_ids = {0, 1, 2};
    guardian = m.spawn_monster(0, 0, def);
    m.world().insert(guardian, monster_thinker("Guardian", 10000));
    ann = m.spawn_player(11, 0, 100);
  }
  void record_casts() { monster::testing::record<spell::CastSpellEvent>(m.app()); }
  // The list keeps growing through a test, so its size counts the casts since the start.
  const std::vector<spell::CastSpellEvent>& casts() {
    return m.world().resource<monster::testing::Seen<spell::CastSpellEvent>>().all;
  }
  common::Spellbook& spells() { return m.at<common::Spellbook>(guardian); }
  uint32_t mana() { return m.of<common::Mana>(guardian).current; }

  MonsterApp m;
  Entity guardian;
  Entity ann;
  engine::log::CaptureSink log;
};

// With the first two spells cooling down the choice is forced, which lets the test name the exact
// spell, cost and log lines.
TEST_F(MonsterCasting, TheOnlyReadySpellIsCastAtTheTarget) {
  spells().list[0].incd = true;
  spells().list[1].incd = true;
  m.step(4);  // thinker, target, cast picked, requested → executing, attempt
  ASSERT_EQ(casts().size(), 1u);
  EXPECT_EQ(casts()[0], (spell::CastSpellEvent{guardian, 10000, 2, spell::SpellCasterType::Monster}));
  // 100 mana less the 30 of bolt 2.
  EXPECT_EQ(mana(), 70u);
  EXPECT_TRUE(spells().list[2].incd);
  // 2 s less the guardian's 20% reduction is 1.6 s.
  EXPECT_EQ(spells().list[2].cd.duration(), engine::Timer::from_seconds(1.6f, engine::TimerMode::Once)->duration());
  // The player stands straight up the y axis, so the angle is a quarter turn, logged below as
  // 1.57. The monster faces the target at once when a cast starts; the gradual turning belongs to
  // the time after that.
  EXPECT_FLOAT_EQ(m.of<common::Angle>(guardian).value, std::numbers::pi_v<float> / 2.0f);
  EXPECT_EQ(m.of<MonsterState>(guardian), MonsterState::Casting);
  ASSERT_TRUE(m.world().has<common::CastingTimer>(guardian));
  // 1 s at 150% is 1.5 s; the log line shows both the base and the resulting time.
  EXPECT_EQ(m.of<common::CastingTimer>(guardian).value.duration(),
            engine::Timer::from_seconds(1.5f, engine::TimerMode::Once)->duration());
  ASSERT_TRUE(m.world().has<LastSpellAttempt>(guardian));
  EXPECT_TRUE(log.contains("Monster 10000 starting to cast spell Bolt 2 (lvl 1) - LOS clear"));
  EXPECT_TRUE(log.contains("Monster 10000 began casting Bolt 2 at angle 1.57 (cast time: 1.0s -> 1.5s)"));

  // The cast runs out (its timer counted by three systems) and the monster chases again; within
  // 0.5 s of the start no new cast begins.
  m.step(100);
  // Only Casting is ruled out, since which state follows is not what this test is about.
  EXPECT_NE(m.of<MonsterState>(guardian), MonsterState::Casting);
  EXPECT_FALSE(m.world().has<common::CastingTimer>(guardian));
}

// Both parts end a running cast by hand, so that whatever still holds back the next one must be
// the pause in the first part and the Learn phase in the second.
TEST_F(MonsterCasting, ASecondCastWaitsHalfASecondAndLearnCancelsCasting) {
  m.step(4);
  ASSERT_EQ(casts().size(), 1u);
  // The cast is cut short: the pause still holds the next one back.
  m.world().remove<common::CastingTimer>(guardian);
  *m.world().get_mut<MonsterState>(guardian) = MonsterState::Chasing;
  // All three spells are ready and their costs differ, so the mana is remembered instead of
  // compared with a fixed number.
  const uint32_t after_first = mana();
  // 30 steps are still within the half second, while the 70 reached after the next call are past
  // it.
  m.step(30);
  EXPECT_EQ(casts().size(), 1u);
  EXPECT_EQ(mana(), after_first);
  m.step(40);
  EXPECT_EQ(casts().size(), 2u);

  // The second cast is cleared away like the first, otherwise the running cast alone could explain
  // why no third one follows.
  m.world().remove<common::CastingTimer>(guardian);
  *m.world().get_mut<MonsterState>(guardian) = MonsterState::Chasing;
  m.enter_round(state::RoundState{state::round_state::Learn{}});
  // More steps than it took to get the second cast, so the pause cannot be what prevents a third.
  m.step(100);
  EXPECT_EQ(casts().size(), 2u);
}

// The cast action alone, run once on one executing action of a monster 100 below its target.
struct CastAction {
  // Builds the one situation in which the cast goes through: a ready spell, 100 mana for a cost of
  // 10, a target at 100 within a range of 200, and no wall. Each test then changes a single thing
  // or moves to the limits, so a different outcome can be traced to that change.
  CastAction() {
    app.insert_resource(engine::TimeUpdateStrategy::manual(monster::testing::kStep));
    app.insert_resource(spell::SpellDefinitions{{{bolt(0, 200)}}});
    app.add_event<spell::CastSpellEvent>();
    monster::testing::record<spell::CastSpellEvent>(app);
    app.init_resource<WallsByMap>();
    // The walls are gathered ahead of the action in the same update, so a wall spawned during a
    // test's setup already blocks the very next attempt.
    app.add_systems(engine::PreUpdate, engine::chain(gather_sight_walls, cast_spell_action));
    app.update();  // the first update runs no fixed step
    common::Stats stats;
    // 100 percent leaves the spell's cast time as it is.
    stats.cast_time = 100;
    monster = world().spawn(Monster{7}, engine::Transform::from_xyz(0, 0, 0), common::Angle{0.0f},
                            common::Mana{{100, 0, 100, 0}}, MonsterState::Chasing, book({{0, false}}),
                            map::MapMarker{monster::testing::kMap}, stats);
    player = world().spawn(player::Player{11}, engine::Transform::from_xyz(0, 100, 0),
                           map::MapMarker{monster::testing::kMap});
    world().insert(monster, MonsterTarget{player});
    // The action is an entity of its own that points to its monster through Actor. It starts out
    // Executing because no thinker is here to request it, so the first run() is already an
    // attempt.
    action = world().spawn(engine::ai::Actor{monster}, ActionState::Executing, CastSpell{0});
  }
  engine::World& world() { return app.world(); }
  // One update is one attempt; the result is the state the system left on the action.
  ActionState run() {
    app.update();
    return *world().get<ActionState>(action);
  }
  std::size_t casts() { return world().resource<monster::testing::Seen<spell::CastSpellEvent>>().all.size(); }
  uint32_t mana() { return world().get<common::Mana>(monster)->current; }
  MonsterState state() { return *world().get<MonsterState>(monster); }

  engine::App app;
  Entity monster;
  Entity player;
  Entity action;
  engine::log::CaptureSink log;
};

// Both limits are inclusive: 10 mana pays for a cost of 10, and a target at 200 is within a range
// of 200. The failure cases below take the other side of each limit, with 9 mana and a distance of
// 200.5.
TEST(CastActionCasts, ExactlyEnoughManaAtExactlyTheRange) {
  CastAction t;
  auto world = [&]() -> engine::World& { return t.world(); };
  auto& monster = t.monster;
  auto& player = t.player;
  world().get_mut<common::Mana>(monster)->current = 10;
  world().get_mut<engine::Transform>(player)->translation.y = 200;
  EXPECT_EQ(t.run(), ActionState::Success);
  EXPECT_EQ(t.casts(), 1u);
  EXPECT_EQ(t.mana(), 0u);
  EXPECT_EQ(t.state(), MonsterState::Casting);
}

// Every case must leave the mana, the cooldown and the event list untouched, whatever the outcome.
// The name speaks of failing, but some cases end in Success, Executing or Init, because they check
// how the action moves between its states without a new cast.
TEST(CastActionFailures, EveryUnmetConditionFailsWithoutSpending) {
  struct Case {
    const char* what;
    std::function<void(CastAction&)> setup;
    ActionState outcome;
    MonsterState state;
    // Null when the case expects no particular log line; nothing is checked then.
    const char* message;
  };
  // A monster whose target is missing or dead goes Idle, as does one whose action was cancelled. A
  // target that is merely out of range, hidden or on another map leaves it Chasing, since it can
  // still be pursued.
  const Case cases[] = {
      {"every spell cooling down", [](CastAction& t) { t.world().get_mut<common::Spellbook>(t.monster)->list[0].incd = true; },
       ActionState::Failure, MonsterState::Chasing, nullptr},
      {"an unknown spell", [](CastAction& t) { t.world().get_mut<common::Spellbook>(t.monster)->list[0].id = 9; },
       ActionState::Failure, MonsterState::Chasing, "Trying to attack with out of bounds spell"},
      {"too little mana", [](CastAction& t) { t.world().get_mut<common::Mana>(t.monster)->current = 9; },
       ActionState::Failure, MonsterState::Chasing, nullptr},
      {"no target", [](CastAction& t) { t.world().remove<MonsterTarget>(t.monster); }, ActionState::Failure,
       MonsterState::Idle, nullptr},
      {"a dead target", [](CastAction& t) { t.world().insert(t.player, player::Dead{}); }, ActionState::Failure,
       MonsterState::Idle, nullptr},
      {"a target on another map", [](CastAction& t) { t.world().get_mut<map::MapMarker>(t.player)->value = "x.tmx"; },
       ActionState::Failure, MonsterState::Chasing, nullptr},
      {"a target beyond the range", [](CastAction& t) { t.world().get_mut<engine::Transform>(t.player)->translation.y = 200.5f; },
       ActionState::Failure, MonsterState::Chasing, nullptr},
      {"a wall between",
       [](CastAction& t) {
         // The wall lies across the straight line from (0, 0) to (0, 100), halfway along it.
         t.world().spawn(map::Obstacle{map::ObstacleShape{map::ObstacleShape::Rectangle{{50, 5}}}, {0, 50}},
                         engine::Transform::from_xyz(0, 50, 0), map::MapMarker{monster::testing::kMap});
       },
       ActionState::Failure, MonsterState::Chasing, "Monster 7 can't cast spell: no line of sight"},
      {"the pause after the last cast",
       [](CastAction& t) {
         // A fresh half-second pause gives Cancelled instead of Failure, which sets waiting apart
         // from an attempt that could not be made.
         t.world().insert(t.monster, LastSpellAttempt{*engine::Timer::from_seconds(0.5f, engine::TimerMode::Once)});
       },
       ActionState::Cancelled, MonsterState::Chasing, nullptr},
      {"a cast on", [](CastAction& t) { t.world().insert(t.monster, common::Casting{t.player}); }, ActionState::Success,
       MonsterState::Chasing, nullptr},
      {"requested", [](CastAction& t) { *t.world().get_mut<ActionState>(t.action) = ActionState::Requested; },
       ActionState::Executing, MonsterState::Chasing, nullptr},
      {"cancelled", [](CastAction& t) { *t.world().get_mut<ActionState>(t.action) = ActionState::Cancelled; },
       ActionState::Failure, MonsterState::Idle, nullptr},
      {"succeeded before", [](CastAction& t) { *t.world().get_mut<ActionState>(t.action) = ActionState::Success; },
       ActionState::Init, MonsterState::Chasing, nullptr},
      {"the Learn phase",
       [](CastAction& t) {
         // The other cases run with no RoundState at all, so the phase has to be added to the app
         // first.
         t.app.add_plugins(engine::StatesPlugin{});
         t.app.insert_state(state::RoundState{state::round_state::Learn{}});
       },
       ActionState::Cancelled, MonsterState::Chasing, nullptr},
  };
  for (const Case& c : cases) {
    // A new app for each case, so that no change made by one setup leaks into the next.
    CastAction t;
    c.setup(t);
    // Read after the setup, because one case lowers the mana itself.
    const uint32_t mana = t.mana();
    EXPECT_EQ(t.run(), c.outcome) << c.what;
    EXPECT_EQ(t.state(), c.state) << c.what;
    EXPECT_EQ(t.casts(), 0u) << c.what;
    EXPECT_EQ(t.mana(), mana) << c.what;
    // book() starts the timer at zero duration, so any cooldown begun by the attempt would show
    // here.
    EXPECT_EQ(t.world().get<common::Spellbook>(t.monster)->list[0].cd.duration(), engine::Duration{}) << c.what;
    if (c.message) {
      EXPECT_TRUE(t.log.contains(c.message)) << c.what;
    }
  }
}

// The fixed-step systems of a cast, alone.
class CastUpkeep : public ::testing::Test {
 protected:
  // The monster is put straight into a running cast, with no thinker and no action, so only the
  // chained systems can change its angle, state or timer. The walls are gathered before the others
  // run, since the aim depends on sight.
  CastUpkeep() {
    app.insert_resource(engine::TimeUpdateStrategy::manual(monster::testing::kStep));
    app.init_resource<WallsByMap>();
    app.add_systems(engine::FixedUpdate, engine::chain(gather_sight_walls,
                                                       engine::group(update_casting_monster_aim, handle_completed_casting,
                                                                     tick_spell_attempt_timers)));
    // Uses up the first update, which runs no fixed step, so that the updates counted in the tests
    // start at the first real step.
    app.update();
    monster = world().spawn(Monster{7}, engine::Transform::from_xyz(0, 0, 0), common::Angle{0.0f},
                            MonsterState::Casting, map::MapMarker{monster::testing::kMap},
                            common::CastingTimer{*engine::Timer::from_seconds(0.5f, engine::TimerMode::Once)});
    player = world().spawn(player::Player{11}, engine::Transform::from_xyz(-100, 1, 0),
                           map::MapMarker{monster::testing::kMap});
    world().insert(monster, MonsterTarget{player});
  }
  engine::World& world() { return app.world(); }
  float angle() { return world().get<common::Angle>(monster)->value; }

  engine::App app;
  Entity monster;
  Entity player;
  engine::log::CaptureSink log;
};

TEST_F(CastUpkeep, TheAimTurnsAFixedShareOfTheRawDifferenceWhileInSight) {
  // The target is just above the −x axis: the aim goes the long way round from 0 towards π.
  const float aim = std::atan2(1.0f, -100.0f);
  app.update();
  // The aim is about 3.13, so the first step turns the monster to about 0.47.
  EXPECT_FLOAT_EQ(angle(), aim * 0.15f);
  app.update();
  // The share is taken of what is left, not of the whole: 15% of the remaining 2.66 is about 0.40,
  // which brings the angle to about 0.87. The turn therefore slows down as it nears the target.
  EXPECT_FLOAT_EQ(angle(), aim * 0.15f + (aim - aim * 0.15f) * 0.15f);

  // Out of sight it stops turning; the cast goes on.
  world().spawn(map::Obstacle{map::ObstacleShape{map::ObstacleShape::Rectangle{{5, 50}}}, {-50, 0}},
                engine::Transform::from_xyz(-50, 0, 0), map::MapMarker{monster::testing::kMap});
  // Compared exactly afterwards, because a blocked monster must not turn even slightly.
  const float before = angle();
  app.update(3);
  EXPECT_EQ(angle(), before);
  EXPECT_EQ(*world().get<MonsterState>(monster), MonsterState::Casting);
}

// Two conditions end a cast: the timer has run out and Casting is gone from the monster. The test
// lets the first come true while the second does not, then lifts the second.
TEST_F(CastUpkeep, ACastEndsWithItsTimerOnceTheSpellHasLeft) {
  // What the entity carries does not matter to this test; it only gives Casting something to point
  // to.
  const Entity spell_entity = world().spawn(common::Level{0});
  world().insert(monster, common::Casting{spell_entity});
  // Two systems count the timer here: 0.5 s in 32 steps.
  app.update(31);
  // The timer is still running at this point, so there is nothing to wait for yet.
  EXPECT_FALSE(log.contains("Monster 7 waiting for spell spawn to complete"));
  // These steps take the timer past its end, yet the state must stay Casting as long as the spell
  // is attached.
  app.update(3);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Monster 7 completed casting spell"), 0u);
  EXPECT_EQ(*world().get<MonsterState>(monster), MonsterState::Casting);

  // With the timer already over, the next update finishes the cast, sets the monster Chasing and
  // takes the timer off.
  world().remove<common::Casting>(monster);
  app.update();
  EXPECT_EQ(*world().get<MonsterState>(monster), MonsterState::Chasing);
  EXPECT_FALSE(world().has<common::CastingTimer>(monster));
  EXPECT_TRUE(log.contains("Monster 7 completed casting spell"));
}

// Both monsters die in the same step with a Casting link in place, so the link alone cannot decide
// the fate of the spell. The difference is SpellInitialPosition: the spell without it goes with
// its caster, the one that has it flies on.
TEST(MonsterCastingDeath, AMonsterKilledWhileChargingTakesItsUnlaunchedSpellAlong) {
  MonsterApp m;
  m.world().insert_resource(MonsterDefinitions{{{monster::testing::definition(0)}}});
  const Entity charging = m.spawn_monster(0, 0, monster::testing::definition(0), 10001);
  const Entity launching = m.spawn_monster(50, 0, monster::testing::definition(0), 10002);
  const Entity held = m.world().spawn(spell::Spell{1});
  const Entity flying = m.world().spawn(spell::Spell{2}, spell::SpellInitialPosition{{50, 0, 0}});
  m.world().insert(charging, common::Casting{held});
  m.world().insert(launching, common::Casting{flying});
  // Zero health is all the test sets; the single step below has to remove the monsters and settle
  // their spells.
  m.at<common::Health>(charging).current = 0;
  m.at<common::Health>(launching).current = 0;
  m.step();
  EXPECT_FALSE(m.world().contains(charging));
  EXPECT_FALSE(m.world().contains(held));
  EXPECT_FALSE(m.world().contains(launching));
  EXPECT_TRUE(m.world().contains(flying));
}

}  // namespace
}  // namespace mechanics_core::monster::ai
