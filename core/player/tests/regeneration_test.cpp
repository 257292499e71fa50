// Pool regeneration in rate-milliseconds, step by step, and the meditation toggle.

#include "core/player/regeneration.hpp"

#include <gtest/gtest.h>

#include "core/player/tests/player_app.hpp"

namespace mechanics_core::player {
namespace {

using testing::PlayerApp;

// Each rate is the pool's own regen plus attributes: intelligence and half of mental for mana,
// agility and half of constitution for stamina, the whole of constitution for health. Meditation
// takes mana from 2 to 20 and stamina from 7 to 140; health_regen_rate has no such flag.
TEST(Regeneration, RatesFollowTheAttributesAndMeditation) {
  common::Attributes none;
  common::Pool pool;
  pool.regen = 3;
  EXPECT_EQ(health_regen_rate(pool, none), 3u);
  pool.regen = 2;
  EXPECT_EQ(mana_regen_rate(pool, none, false), 2u);
  EXPECT_EQ(mana_regen_rate(pool, none, true), 20u);
  pool.regen = 7;
  EXPECT_EQ(stamina_regen_rate(pool, none, true), 140u);
  common::Attributes some;
  some.intelligence = 10;
  some.mental = 5;  // halves before the sum: 10 + 2 + 100
  some.agility = 4;
  some.constitution = 9;  // 4 + 4 + 100; health (9 + 100)
  pool.regen = 100;
  EXPECT_EQ(mana_regen_rate(pool, some, false), 112u);
  EXPECT_EQ(stamina_regen_rate(pool, some, false), 108u);
  EXPECT_EQ(health_regen_rate(pool, some), 109u);
  // A step counts as whole milliseconds, so it adds rate × 7 to an accumulator. The totals in the
  // tests below rest on this 7.
  EXPECT_EQ(step_millis(testing::kStep), 7u);
}

TEST(Regeneration, AFullPoolKeepsItsProgressAndTheLastPointsStopAtTheMaximum) {
  // The accumulator starts at 37,540, worth three points of 12,500 plus 40, but only one point
  // fits between 9 and 10. The surplus points are dropped, not saved, and rate 0 adds nothing, so
  // exactly 40 remains.
  common::Pool pool{.current = 9, .regen = 0, .max = 10, .regen_accumulator = 3 * 12'500 + 40};
  EXPECT_TRUE(regenerate_step(pool, 0, 7));
  EXPECT_EQ(pool.current, 10u);
  EXPECT_EQ(pool.regen_accumulator, 40u);
  // A full pool reports no change and gathers no progress; otherwise 1000 × 7 would lift the
  // accumulator to 7,040.
  EXPECT_FALSE(regenerate_step(pool, 1000, 7));
  EXPECT_EQ(pool.regen_accumulator, 40u);
}

class Pools : public ::testing::Test {
 protected:
  PlayerApp game;
  // Must stay declared after game: members are initialised in declaration order, and this one
  // calls game.spawn.
  engine::Entity ann = game.spawn(7);

  void set_up(common::Pool& pool, uint32_t regen) {
    pool.current = 0;
    pool.max = 1000;
    pool.regen = regen;
    pool.regen_accumulator = 0;
  }
};

TEST_F(Pools, TheFirstHealthPointArrivesAtStep596) {
  // With the attributes zeroed the rate is the pool's own 3, so each step adds 3 × 7 = 21.
  game.at<common::Attributes>(ann) = common::Attributes{};
  set_up(game.at<common::Health>(ann), 3);
  game.at<common::Health>(ann).current = 40;  // no attacker: not dead
  game.step(595);
  EXPECT_EQ(game.of<common::Health>(ann).current, 40u);
  EXPECT_EQ(game.of<common::Health>(ann).regen_accumulator, 12'495u);
  game.step();
  EXPECT_EQ(game.of<common::Health>(ann).current, 41u);
  EXPECT_EQ(game.of<common::Health>(ann).regen_accumulator, 16u);  // 596 × 21 − 12,500
}

TEST_F(Pools, MeditationMultipliesManaAndStamina) {
  game.at<common::Attributes>(ann) = common::Attributes{};
  game.send(7, StateChange{PlayerState::Idle});  // a toggle: Idle starts meditating
  game.step();
  // The pools are reset only after the step that handles the toggle, so the accumulators hold just
  // the 13 steps that follow.
  set_up(game.at<common::Stamina>(ann), 7);
  set_up(game.at<common::Mana>(ann), 2);
  game.step(13);  // 980 per step: a point every 12 to 13 steps
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Meditating);
  EXPECT_EQ(game.of<common::Stamina>(ann).current, 1u);
  // Twelve steps give 11,760, still short of a point; the thirteenth reaches 12,740, which pays
  // one point and leaves 240.
  EXPECT_EQ(game.of<common::Stamina>(ann).regen_accumulator, 13u * 980u - 12'500u);
  EXPECT_EQ(game.of<common::Mana>(ann).regen_accumulator, 13u * 140u);  // rate 20, ten times 2
}

TEST_F(Pools, TheDeadDoNotRegenerate) {
  // At rate 100 a living player would gain 700 per step, 70,000 in 100 steps, which is at least
  // five points. The zeros below therefore come from Dead.
  set_up(game.at<common::Health>(ann), 100);
  game.world().insert(ann, Dead{});
  game.step(100);
  EXPECT_EQ(game.of<common::Health>(ann).current, 0u);
  EXPECT_EQ(game.of<common::Health>(ann).regen_accumulator, 0u);
}

TEST_F(Pools, StateChangeTogglesMeditationAndCannotLiftTimedStates) {
  struct Case {
    PlayerState from, asked, to;
  };
  const Case cases[] = {
      {PlayerState::Idle, PlayerState::Idle, PlayerState::Meditating},
      {PlayerState::Moving, PlayerState::Dashing, PlayerState::Meditating},
      {PlayerState::Casting, PlayerState::Idle, PlayerState::Meditating},
      {PlayerState::Meditating, PlayerState::Idle, PlayerState::Idle},
      {PlayerState::Meditating, PlayerState::Meditating, PlayerState::Idle},
      // Dashing, attacking and paralysed end by their own timers, never by a request.
      {PlayerState::Dashing, PlayerState::Idle, PlayerState::Dashing},
      {PlayerState::Attacking, PlayerState::Meditating, PlayerState::Attacking},
      {PlayerState::Paralized, PlayerState::Idle, PlayerState::Paralized},
      {PlayerState::Paralized, PlayerState::Casting, PlayerState::Paralized},
  };
  game.enter_round(state::RoundState{state::round_state::Learn{}});  // no walking or swinging timers run
  game.step();
  for (const Case& c : cases) {
    // The state is written directly, so no row depends on how the previous one ended.
    game.at<PlayerState>(ann) = c.from;
    game.send(7, StateChange{c.asked});
    game.step();
    EXPECT_EQ(game.of<PlayerState>(ann), c.to) << engine::reflect::variant_name(c.from) << " asked "
                                               << engine::reflect::variant_name(c.asked);
  }
  // The request below matches the first row, which sends a living player into Meditating.
  game.world().insert(ann, Dead{});
  game.at<PlayerState>(ann) = PlayerState::Idle;
  game.send(7, StateChange{PlayerState::Idle});
  game.step();
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Idle);
}

}  // namespace
}  // namespace mechanics_core::player
