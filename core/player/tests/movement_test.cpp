// Walking, dashing, turning and idling, driven by injected client events, step by step; the
// movement input checked as the outside input it is.

#include "core/player/movement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/player/tests/player_app.hpp"

namespace mechanics_core::player {
namespace {

using testing::kDt;
using testing::PlayerApp;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each test gets a fresh app with two players far apart, so that input sent by client 7 can be
// seen to leave client 8 alone. One step is 1/128 s, which makes a speed of 128 equal to one unit
// a step.
class Movement : public ::testing::Test {
 protected:
  PlayerApp game;
  engine::Entity ann = game.spawn(7);
  engine::Entity bo = game.spawn(8, 500.0f, 0.0f);

  void set_speed(engine::Entity e, uint32_t speed) { game.at<common::Stats>(e).speed = speed; }
};

TEST_F(Movement, WalksAtItsSpeedFromTheDeadZoneOnAndNeverFasterThanLengthOne) {
  set_speed(ann, 128);  // one unit per step along a unit direction
  struct Case {
    engine::Vec2 direction;
    engine::Vec2 moved;
  };
  // The first two rows enclose the dead zone's edge, and the second shows that a direction shorter
  // than 1 keeps its length instead of being stretched to it. In the last row 3e38 is finite but
  // its square overflows a float, so dividing by a plainly computed length could not give the
  // expected diagonal.
  const Case cases[] = {
      {{0.02f, 0.02f}, {0.0f, 0.0f}},        // squared length 0.0008: ignored
      {{0.03f, 0.02f}, {0.03f, 0.02f}},      // 0.0013: moves
      {{1.0f, 0.0f}, {1.0f, 0.0f}},
      {{2.0f, 0.0f}, {1.0f, 0.0f}},          // longer than 1 counts as 1
      {{30.0f, 40.0f}, {0.6f, 0.8f}},
      {{kNaN, 1.0f}, {0.0f, 0.0f}},          // not a number: dropped
      {{1.0f, kInf}, {0.0f, 0.0f}},
      {{3e38f, 3e38f}, {0.70710677f, 0.70710677f}},  // huge but finite: one unit along its direction
  };
  for (const Case& c : cases) {
    // The rows share one player who keeps walking, so each compares the distance covered in its
    // own step, not the place reached.
    const engine::Vec3 before = game.position(ann);
    game.send(7, MoveDirection{c.direction});
    game.step();
    const engine::Vec3 after = game.position(ann);
    EXPECT_NEAR(after.x - before.x, c.moved.x, 1e-5f) << c.direction.x << ", " << c.direction.y;
    EXPECT_NEAR(after.y - before.y, c.moved.y, 1e-5f) << c.direction.x << ", " << c.direction.y;
    EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y));
  }
  EXPECT_EQ(game.position(bo), (engine::Vec3{500.0f, 0.0f, 0.0f}));  // other players stay
}

TEST_F(Movement, APlayerWalksOneDirectionAStepAndBunchedOnesAreCarriedOver) {
  set_speed(ann, 128);
  // Two steps' input arriving in one step, as jitter delivers it: walked one a step, in order.
  game.send(7, MoveDirection{{1.0f, 0.0f}});
  // A dropped direction must not take up a turn either: if it did, the second step would be spent
  // on it and y would still be 0 there.
  game.send(7, MoveDirection{{kNaN, 0.0f}});  // dropped
  game.send(7, MoveDirection{{0.0f, 1.0f}});
  game.send(8, MoveDirection{{-1.0f, 0.0f}});
  game.step();
  EXPECT_NEAR(game.position(ann).x, 1.0f, 1e-6f);
  EXPECT_NEAR(game.position(ann).y, 0.0f, 1e-6f);
  // bo keeps the speed it spawned with, 150, and so covers 150 / 128, about 1.17 units, in its
  // single step.
  EXPECT_NEAR(game.position(bo).x, 500.0f - 150.0f * kDt, 1e-4f);
  game.step();
  EXPECT_NEAR(game.position(ann).x, 1.0f, 1e-6f);
  EXPECT_NEAR(game.position(ann).y, 1.0f, 1e-6f);
  EXPECT_NEAR(game.position(bo).x, 500.0f - 150.0f * kDt, 1e-4f);  // nothing more of bo's waited
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Moving);
  // With nothing left waiting ann stands still: the last direction is not repeated while the state
  // is still Moving.
  game.step();
  EXPECT_NEAR(game.position(ann).y, 1.0f, 1e-6f);

  // A flood is walked no faster than a step's worth a step, and only the newest few wait.
  const float x = game.position(ann).x;
  for (int i = 0; i < 50; ++i) game.send(7, MoveDirection{{1.0f, 0.0f}});
  // The five steps beyond the queue's length show that nothing else was waiting. At one unit a
  // step the distance equals the number of directions kept, kMoveQueue out of the 50 sent.
  game.step(kMoveQueue + 5);
  EXPECT_NEAR(game.position(ann).x, x + static_cast<float>(kMoveQueue), 1e-4f);
}

TEST_F(Movement, DirectionsLeftWaitingWhenTheLearnPhaseBeginsAreNotWalkedAfterIt) {
  set_speed(ann, 128);
  // One of the five is walked in the next step, which leaves four waiting when the phase changes.
  // The five Hunt steps at the end are enough to walk all four, had they survived.
  for (int i = 0; i < 5; ++i) game.send(7, MoveDirection{{1.0f, 0.0f}});
  game.step();
  game.enter_round(state::RoundState{state::round_state::Learn{}});
  game.step(3);
  const float x = game.position(ann).x;
  game.enter_round(state::RoundState{state::round_state::Hunt{}});
  game.step(5);
  EXPECT_EQ(game.position(ann).x, x);
}

TEST_F(Movement, WalkingStartsMovingEndsMeditationButKeepsAnAttack) {
  struct Case {
    PlayerState from, to;
  };
  for (const Case c : {Case{PlayerState::Idle, PlayerState::Moving}, Case{PlayerState::Meditating, PlayerState::Moving},
                       Case{PlayerState::Attacking, PlayerState::Attacking},
                       Case{PlayerState::Casting, PlayerState::Casting},
                       Case{PlayerState::Paralized, PlayerState::Paralized}}) {
    game.at<PlayerState>(ann) = c.from;
    // 100 s is far longer than the single step taken, so the attack cannot run out and change the
    // state by itself. Both state and timer are set anew for each case, because the player is
    // reused.
    game.at<common::AttackTimer>(ann).attack_state = engine::Timer(engine::Duration::from_secs(100), engine::TimerMode::Once);
    game.send(7, MoveDirection{{1.0f, 0.0f}});
    game.step();
    EXPECT_EQ(game.of<PlayerState>(ann), c.to) << engine::reflect::variant_name(c.from);
  }
}

TEST_F(Movement, APlayerWithoutInputIsIdleAfter39Steps) {
  game.send(7, MoveDirection{{1.0f, 0.0f}});
  // The step that takes in the direction is one of the 38. They last about 0.297 s and the 39th
  // brings it to about 0.305 s, so shifting the time limit or the step length moves this boundary.
  game.step(38);
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Moving);
  game.step();
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Idle);
  EXPECT_EQ(game.of<MovementTimer>(ann).value, 0.0f);
}

TEST_F(Movement, AWalkingPlayerStaysMovingForAsLongAsItWalks) {
  // 60 steps are well beyond the 39 after which a player without input turns idle, so this passes
  // only if each walked direction restarts the timer.
  for (int step = 1; step <= 60; ++step) {
    game.send(7, MoveDirection{{1.0f, 0.0f}});
    game.step();
    ASSERT_EQ(game.of<PlayerState>(ann), PlayerState::Moving) << "step " << step;
  }
  EXPECT_LT(game.of<MovementTimer>(ann).value, 2.0f * kDt);
}

TEST_F(Movement, ADashCostsTenStaminaAndSlowsToTheWalkingSpeed) {
  set_speed(ann, 200);
  // Exactly the price is enough and one less is not: ann ends at 0 and dashes, while bo keeps its
  // 9 and starts nothing.
  game.at<common::Stamina>(ann).current = 10;
  game.at<common::Stamina>(bo).current = 9;
  game.send(7, DashDirection{{0.0f, 2.0f}});
  game.send(8, DashDirection{{1.0f, 0.0f}});
  game.step();
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Dashing);
  EXPECT_EQ(game.of<common::Stamina>(ann).current, 0u);
  // The direction is stored with length 1 although (0, 2) was sent. The starting speed of 400 does
  // not come from doubling the walking speed: the next test's player, with a speed of 500, moves
  // at 500 from its first moving step.
  EXPECT_EQ(game.of<Dashing>(ann), (Dashing{{0.0f, 1.0f}, 0.3f, 400.0f}));
  EXPECT_EQ(game.position(ann).y, 0.0f);  // moves from the next step on
  EXPECT_NE(game.of<PlayerState>(bo), PlayerState::Dashing);
  EXPECT_EQ(game.of<common::Stamina>(bo).current, 9u);

  // Each step: 800 × Δ slower, never below the walking speed of 200.
  float speed = 400.0f;
  float y = 0.0f;
  float time_left = 0.3f;
  int steps = 0;
  // The loop follows the dash in its own order: time is taken off first, a dash out of time ends
  // without moving, and otherwise it slows before it moves. Each step takes off 6.25, so the first
  // move is at 393.75, the 32nd reaches 200, and moves 33 to 38 stay there. The positions are
  // compared exactly, so this order matters.
  while (true) {
    time_left -= kDt;
    game.step();
    ++steps;
    if (time_left <= 0.0f) break;
    speed = std::max(speed - 800.0f * kDt, 200.0f);
    y += 1.0f * speed * kDt;
    ASSERT_EQ(game.position(ann).y, y) << "step " << steps;
  }
  EXPECT_EQ(steps, 39);
  EXPECT_EQ(speed, 200.0f);  // the floor was reached
  EXPECT_EQ(game.position(ann).y, y);  // the last step does not move
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Moving);
  EXPECT_FALSE(game.world().has<Dashing>(ann));
}

TEST_F(Movement, ASecondDashWaitsForTheFirstToEndAndAFastPlayerDashesAtItsSpeed) {
  set_speed(ann, 500);
  // Without regeneration the stamina changes only through dashes, so the exact comparisons below
  // show that the refused dash was free and the later one cost 10.
  game.at<common::Stamina>(ann).regen = 0;
  game.send(7, DashDirection{{1.0f, 0.0f}});
  game.step();
  const uint32_t stamina = game.of<common::Stamina>(ann).current;
  game.step();
  EXPECT_FLOAT_EQ(game.position(ann).x, 500.0f * kDt);  // the floor from the first moving step
  game.send(7, DashDirection{{-1.0f, 0.0f}});
  game.step();
  EXPECT_EQ(game.of<common::Stamina>(ann).current, stamina);
  EXPECT_EQ(game.of<Dashing>(ann).direction, (engine::Vec2{1.0f, 0.0f}));

  // The dash runs on its component, not on the state, so it still ends on time here and then
  // replaces Attacking with Moving.
  game.at<PlayerState>(ann) = PlayerState::Attacking;  // a swing during the dash
  // Two of the dash's steps have already passed since the one that started it, and 2 + 37 = 39.
  game.step(37);  // the dash's 39th step ends it
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Moving);
  game.send(7, DashDirection{{-1.0f, 0.0f}});
  game.step();
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Dashing);
  EXPECT_EQ(game.of<common::Stamina>(ann).current + 10, stamina);
}

TEST_F(Movement, ZeroOrBrokenDashAndLookDirectionsChangeNothing) {
  // The angle starts away from 0 because atan2 of a zero vector is 0, and turning to that would go
  // unnoticed from a starting angle of 0. The negative zero is listed too, since atan2(0, -0) is
  // π.
  game.at<common::Angle>(ann).value = 1.0f;
  for (engine::Vec2 bad : {engine::Vec2{0.0f, 0.0f}, engine::Vec2{kNaN, 1.0f}, engine::Vec2{kInf, 0.0f},
                           engine::Vec2{-0.0f, 0.0f}}) {
    game.send(7, DashDirection{bad});
    game.send(7, LookDirection{bad});
    // A dash moves only from the step after its start, so one step would not be enough to show a
    // wrong movement.
    game.step(2);
    EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Idle);
    EXPECT_FALSE(game.world().has<Dashing>(ann));
    EXPECT_EQ(game.of<common::Angle>(ann).value, 1.0f);
    EXPECT_EQ(game.position(ann), (engine::Vec3{0.0f, 0.0f, 0.0f}));
  }
  game.send(7, LookDirection{{0.0f, 5.0f}});
  game.step();
  EXPECT_FLOAT_EQ(game.of<common::Angle>(ann).value, std::atan2(1.0f, 0.0f));
}

TEST_F(Movement, TheLearnPhaseStopsWalkingAndDashingButNotTurning) {
  game.enter_round(state::RoundState{state::round_state::Learn{}});
  // The phase change takes effect in this step, before any input is sent, so the directions below
  // arrive when Learn is already in force.
  game.step();
  game.send(7, MoveDirection{{1.0f, 0.0f}});
  game.send(8, DashDirection{{1.0f, 0.0f}});
  game.send(7, LookDirection{{-1.0f, 0.0f}});
  game.step();
  EXPECT_EQ(game.position(ann), (engine::Vec3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(game.of<PlayerState>(bo), PlayerState::Idle);
  EXPECT_FLOAT_EQ(game.of<common::Angle>(ann).value, std::atan2(0.0f, -1.0f));
}

TEST_F(Movement, DeadPlayersStillWalkAndTurnButCannotDash) {
  // Only the mark is added, while health and stamina stay as spawned. The refusal below therefore
  // comes from Dead and not from a lack of stamina.
  game.world().insert(ann, Dead{});
  game.send(7, MoveDirection{{1.0f, 0.0f}});
  game.step();
  EXPECT_GT(game.position(ann).x, 0.0f);
  game.send(7, DashDirection{{1.0f, 0.0f}});
  game.step();
  EXPECT_FALSE(game.world().has<Dashing>(ann));
}

}  // namespace
}  // namespace mechanics_core::player
