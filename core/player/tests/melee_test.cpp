// Melee swings driven by injected Melee requests: refusals, costs, the cooldown by attack speed,
// the critical roll, the sensor in front of the player and the swing notice to the player's map.

#include "core/player/melee.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/player/colliders.hpp"
#include "core/player/tests/player_app.hpp"
#include "engine/random/random.hpp"

namespace mechanics_core::player {
namespace {

using testing::PlayerApp;

// Each test gets its own app with one player, ann, of client 7. The order of the members matters:
// ann is spawned through game, so game must be built first. The fixture hides the event of the
// same name, which is why requests are written player::Melee.
class Melee : public ::testing::Test {
 protected:
  PlayerApp game;
  engine::Entity ann = game.spawn(7);

  // A player whose first cooldown has run out.
  void ready(engine::Entity e) { game.at<common::AttackTimer>(e).cooldown.tick(engine::Duration::from_secs(1)); }
  // Only sends the request; nothing happens until the next game.step().
  void swing(uint64_t client = 7) { game.send(client, player::Melee{}); }

  // Returns a list of its own, so a test can despawn the sensors while looping over it.
  std::vector<engine::Entity> sensors() {
    std::vector<engine::Entity> out;
    for (engine::Entity e : game.world().entities()) {
      if (game.world().has<common::MeleeAttack>(e)) out.push_back(e);
    }
    return out;
  }
  // Counts the notices of the whole test so far, one for each player that hears a swing. It equals
  // the number of swings only while ann is the sole player on her map.
  std::size_t swings_sent() { return game.sent<common::MeleeSwingEvent>().size(); }
};

TEST_F(Melee, AFreshPlayerSwingsOnlyAfterItsFirstCooldown) {
  // Without regeneration the stamina changes only by what a swing costs, so it can be compared
  // exactly.
  game.at<common::Stamina>(ann).regen = 0;
  const uint32_t stamina = game.of<common::Stamina>(ann).current;
  swing();
  game.step();  // the fresh timer has run one step of its 0.3 s
  EXPECT_EQ(game.of<common::Stamina>(ann).current, stamina);
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Idle);
  // The 0.3 s end between 38 steps (0.297 s) and 39 steps (0.305 s), so the request refused next
  // is accepted just one step later.
  game.step(37);
  swing();
  game.step();  // 38 steps: 0.297 s
  EXPECT_EQ(game.of<common::Stamina>(ann).current, stamina);
  swing();
  game.step();
  EXPECT_EQ(game.of<common::Stamina>(ann).current, stamina - 10);
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Attacking);
}

TEST_F(Melee, AttackSpeedSixtyGivesAHalfSecondCooldown) {
  // The three cooldowns in this test fit 0.8 / (1 + speed / 100): 0.8 s at 0, 0.5 s at 60 and 0.4
  // s at 100.
  EXPECT_FLOAT_EQ(melee_cooldown_secs(0), 0.8f);
  EXPECT_FLOAT_EQ(melee_cooldown_secs(100), 0.4f);
  game.at<common::Stats>(ann).attack_speed = 60;
  ready(ann);
  swing();
  game.step();
  ASSERT_EQ(swings_sent(), 1u);
  game.step(50);
  swing();
  game.step();  // 0.4 s after: refused
  EXPECT_EQ(swings_sent(), 1u);
  // With the 50 steps and the refused one before, these 12 put the next swing 64 steps after the
  // first, exactly 0.5 s at 128 steps a second.
  game.step(12);
  swing();
  game.step();  // 0.5 s after: accepted
  EXPECT_EQ(swings_sent(), 2u);
}

TEST_F(Melee, StaminaAndStateDecideWhetherASwingHappens) {
  struct Case {
    PlayerState from;
    uint32_t stamina;
    bool swings;
    PlayerState to;
  };
  // Stamina 10 is just enough and 9 is not. A Paralized player does swing but stays Paralized,
  // while Dashing gives way to Attacking.
  const Case cases[] = {
      {PlayerState::Idle, 10, true, PlayerState::Attacking},     {PlayerState::Idle, 9, false, PlayerState::Idle},
      {PlayerState::Moving, 50, true, PlayerState::Attacking},   {PlayerState::Dashing, 50, true, PlayerState::Attacking},
      {PlayerState::Paralized, 50, true, PlayerState::Paralized}, {PlayerState::Meditating, 50, false, PlayerState::Meditating},
      {PlayerState::Casting, 50, false, PlayerState::Casting},
  };
  for (const Case& c : cases) {
    // A new app for each case keeps cooldowns, stamina and notices of one case out of the next.
    PlayerApp fresh;
    const engine::Entity p = fresh.spawn(7);
    // With the cooldown run out, a refusal can only come from the state or the stamina.
    fresh.at<common::AttackTimer>(p).cooldown.tick(engine::Duration::from_secs(1));
    fresh.at<PlayerState>(p) = c.from;
    fresh.at<common::Stamina>(p).current = c.stamina;
    fresh.at<common::Stamina>(p).regen = 0;
    fresh.send(7, player::Melee{});
    fresh.step();
    const char* name = engine::reflect::variant_name(c.from).data();
    EXPECT_EQ(fresh.of<common::Stamina>(p).current, c.swings ? c.stamina - 10 : c.stamina) << name;
    EXPECT_EQ(fresh.sent<common::MeleeSwingEvent>().size(), c.swings ? 1u : 0u) << name;
    EXPECT_EQ(fresh.of<PlayerState>(p), c.to) << name;
  }
}

TEST_F(Melee, TheSensorStandsFiftyUnitsAlongTheFacingAndTheNoticeCarriesThePlayersPosition) {
  game.spawn(8);  // another player of the same map hears the swing too
  // A quarter turn faces along +y, so the sensor belongs at (0, 50). The cosine of a float π/2 is
  // not quite zero, hence the tolerance for x below.
  game.at<common::Angle>(ann).value = std::numbers::pi_v<float> / 2;
  game.at<common::Stats>(ann).physical_attack = 10;
  // A chance of 100 makes the swing critical without scripting the roll; the damage is then 70,
  // twice the plain 35.
  game.at<common::Stats>(ann).crit_chance = 100;
  ready(ann);
  swing();
  game.step();

  const auto found = sensors();
  ASSERT_EQ(found.size(), 1u);
  const engine::Entity sensor = found.front();
  const auto& t = game.of<engine::Transform>(sensor);
  EXPECT_NEAR(t.translation.x, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(t.translation.y, 50.0f);
  EXPECT_EQ(t.rotation, engine::Quat::from_rotation_z(std::numbers::pi_v<float> / 2));
  EXPECT_EQ(game.of<common::MeleeAttack>(sensor), (common::MeleeAttack{ann, 70, true}));
  EXPECT_EQ(game.of<collisions::Collider>(sensor), melee_sensor_collider());
  EXPECT_EQ(game.of<map::MapMarker>(sensor).value, testing::kMap);
  EXPECT_FALSE(game.of<common::MeleeAttackTimer>(sensor).value.finished());

  const auto notices = game.sent<common::MeleeSwingEvent>();
  // Two notices for one swing: the swinging player is told as well as the other one.
  ASSERT_EQ(notices.size(), 2u);
  for (const auto& n : notices) EXPECT_EQ(n.event, (common::MeleeSwingEvent{7, {0.0f, 0.0f}}));
  EXPECT_EQ(notices[0].mode.kind, network::SendMode::Kind::Direct);

  // The sensor lives 0.3 s.
  game.step(37);
  EXPECT_EQ(sensors().size(), 1u);
  // The sensor was still there after 37 steps (0.289 s); 39 steps are 0.305 s, so its end falls
  // within these two.
  game.step(2);
  EXPECT_TRUE(sensors().empty());
}

TEST_F(Melee, TheRollDecidesACriticalSwing) {
  game.at<common::Stats>(ann).physical_attack = 10;
  game.at<common::Stats>(ann).crit_chance = 30;
  struct Case {
    uint32_t roll;
    bool critical;
  };
  // A roll below the chance is critical: 29 is under 30, while 30 itself is not.
  for (const Case c : {Case{29, true}, Case{30, false}, Case{0, true}, Case{99, false}}) {
    // A sensor outlives the single step of a case, so the previous one must go or the count of one
    // below would fail. The player is still Attacking from the case before, which does not stop
    // the next swing.
    for (engine::Entity s : sensors()) game.world().despawn(s);
    ready(ann);
    engine::random::ScriptedDraws draws({c.roll});
    swing();
    game.step();
    const auto found = sensors();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(game.of<common::MeleeAttack>(found.front()).critical, c.critical) << c.roll;
    EXPECT_EQ(game.of<common::MeleeAttack>(found.front()).damage, c.critical ? 70u : 35u) << c.roll;
    // Puts the cooldown back to zero, so that ready() runs it out afresh for the next case.
    game.at<common::AttackTimer>(ann).cooldown.reset();
  }
}

TEST_F(Melee, TheAttackStateEndsAfterAThirdOfASecondAndNotDuringLearn) {
  ready(ann);
  swing();
  game.step();
  game.step(37);
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Attacking);
  game.enter_round(state::RoundState{state::round_state::Learn{}});
  game.step(100);  // timers stand still while spells are learned
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Attacking);
  game.enter_round(state::RoundState{state::round_state::Hunt{}});
  // The 100 steps of the Learn phase do not count: 37 before it and 2 after it make 39, just past
  // 0.3 s.
  game.step(2);
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Idle);
  // The state has ended but its timer is not finished, so it was wound back for the next swing.
  EXPECT_FALSE(game.of<common::AttackTimer>(ann).attack_state.finished());
}

TEST_F(Melee, DeadPlayersDoNotSwing) {
  // The cooldown has run out, so only being dead can explain the refusal.
  ready(ann);
  game.world().insert(ann, Dead{});
  swing();
  game.step();
  EXPECT_EQ(swings_sent(), 0u);
  EXPECT_TRUE(sensors().empty());
}

}  // namespace
}  // namespace mechanics_core::player
