// Casting and flight: the press pays and charges a spell in front of its caster, the release lets it
// fly a share of its range and starts the cooldown; monsters release when their cast time is over;
// a flying spell goes straight on, stops at its range and lasts its duration there.

#include "core/spell/casting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/spell/tests/spell_app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::spell {
namespace {

using engine::Entity;
using testing::bolt;
using testing::SpellApp;

// The stat is a percentage off the cast time, capped at 80: 2 s at 50 gives 1 s, while 100 and 250
// both give 2 * 0.2 = 0.4 s. No stat makes a cast instant.
TEST(CastTimes, TheCastTimeStatShortensACastByAtMostEightyPercent) {
  struct Case {
    float cast_time;
    uint32_t stat;
    float seconds;
  };
  for (const Case& c : {Case{2.0f, 50, 1.0f}, Case{2.0f, 0, 2.0f}, Case{2.0f, 100, 0.4f}, Case{2.0f, 250, 0.4f},
                        Case{0.0f, 30, 0.0f}}) {
    EXPECT_FLOAT_EQ(player_cast_seconds(c.cast_time, c.stat), c.seconds) << c.cast_time << " at " << c.stat;
  }
}

// The factor is (now - start) / duration, capped at 1: 0.5 s held of 2 s gives 0.25, and 3 s held
// gives 1, not 1.5. A zero length cannot be divided by, so it counts as fully held.
TEST(CastTimes, TheReleaseFactorIsTheShareOfTheCastTimeHeld) {
  const engine::Timer two{engine::Duration::from_secs(2), engine::TimerMode::Once};
  EXPECT_EQ(release_factor(10.5f, 10.0f, two), 0.25f);
  EXPECT_EQ(release_factor(13.0f, 10.0f, two), 1.0f);
  EXPECT_EQ(release_factor(10.0f, 10.0f, engine::Timer{}), 1.0f);  // a zero-length cast flies all the way
}

// Two clocks start at the press: the caster's CastingTimer is shortened by the stat (2 s at 50 is
// 1 s), while the spell's own timer keeps the full 2 s.
TEST(Casting, APressPaysAndChargesASpellInFrontOfTheCaster) {
  SpellApp game;
  const Entity ann = game.player(1, 10.0f, 20.0f, {0}, team::TeamId::A, std::numbers::pi_v<float> / 2);
  game.at<common::Stats>(ann).cast_time = 50;
  game.press(1);
  game.step();
  EXPECT_EQ(game.of<common::Mana>(ann)->current, 70u);
  EXPECT_EQ(*game.of<player::PlayerState>(ann), player::PlayerState::Casting);
  EXPECT_EQ(game.of<common::CastingTimer>(ann)->value.duration(), engine::Duration::from_secs(1));
  const std::vector<Entity> spells = game.spells();
  ASSERT_EQ(spells.size(), 1u);
  const Entity spell = spells[0];
  EXPECT_EQ(game.of<Spell>(spell)->value, 1u);
  EXPECT_EQ(*game.of<SpellState>(spell), SpellState::Charging);
  EXPECT_EQ(*game.of<SpellCaster>(spell), (SpellCaster{1, ann, SpellCasterType::Player}));
  EXPECT_EQ(game.of<SpellCastTimer>(spell)->timer.duration(), engine::Duration::from_secs(2));  // unshortened
  EXPECT_EQ(game.of<map::MapMarker>(spell)->value, "arena.tmx");
  EXPECT_EQ(game.of<common::Casting>(ann)->value, spell);
  // Without a collider a charging spell cannot hit anything; the release adds one.
  EXPECT_FALSE(game.world().has<collisions::Collider>(spell));
  const auto announced = game.sent<SpellCastingEvent>();
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].event, (SpellCastingEvent{1, 0, {0.0f, 0.0f}}));

  game.at<common::Angle>(ann).value = 0.0f;  // it follows its caster's facing
  game.step();
  // The spell sits 35 units from its caster along the caster's angle, so angle 0 at (10, 20) puts
  // it at (45, 20).
  EXPECT_EQ(game.of<engine::Transform>(spell)->translation, (engine::Vec3{45.0f, 20.0f, 0.0f}));
  EXPECT_EQ(game.of<common::Angle>(spell)->value, 0.0f);
  // Two steps have run but the timer shows one: the step that spawns the spell does not tick it.
  EXPECT_EQ(game.of<SpellCastTimer>(spell)->timer.elapsed(), testing::kStep);
}

// Exactly enough mana is enough: 30 pays the cost of 30 and leaves 0, while 29 is refused. A
// refused press takes no mana and spawns nothing, so the one spell counted at the end is the first
// player's.
TEST(Casting, ManaMustCoverTheCostAndACoolingSpellCannotBeCast) {
  SpellApp game;
  const Entity ann = game.player(1);
  const Entity bo = game.player(2);
  const Entity cy = game.player(3);
  game.at<common::Mana>(ann).current = 30;
  game.at<common::Mana>(bo).current = 29;
  game.at<common::Spellbook>(cy).list[0].incd = true;
  game.press(1);
  game.press(2);
  game.press(3);
  game.step();
  EXPECT_EQ(game.of<common::Mana>(ann)->current, 0u);
  EXPECT_EQ(game.of<common::Mana>(bo)->current, 29u);
  EXPECT_EQ(game.of<common::Mana>(cy)->current, 100u);
  EXPECT_EQ(*game.of<player::PlayerState>(bo), player::PlayerState::Idle);
  EXPECT_EQ(game.spells().size(), 1u);
}

TEST(Casting, ABadSelectionIsSkippedAndThePressesAfterItAreStillHandled) {
  engine::log::CaptureSink logs;
  SpellApp game;
  const Entity ann = game.player(1);
  const Entity bo = game.player(2, 0.0f, 0.0f, {5});  // a spell that does not exist
  const Entity cy = game.player(3);
  // The spellbook has one slot, so slot 4 is out of bounds. The two bad presses come before the
  // good one, which is cast only if a failure moves on to the next press instead of ending the
  // loop.
  game.at<common::Spellbook>(ann).selected = 4;
  game.press(1);
  game.press(2);
  game.press(3);
  game.step();
  EXPECT_EQ(logs.count(engine::log::Level::Warn, "Player attempting to cast an out of bounds spell"), 1u);
  EXPECT_EQ(logs.count(engine::log::Level::Warn, "Spell definition not found for ID 5"), 1u);
  EXPECT_EQ(game.of<common::Mana>(ann)->current, 100u);
  EXPECT_EQ(game.of<common::Mana>(bo)->current, 100u);
  EXPECT_EQ(game.of<common::Mana>(cy)->current, 70u);
  ASSERT_EQ(game.spells().size(), 1u);
  EXPECT_EQ(game.of<SpellCaster>(game.spells()[0])->entity, cy);
}

// The requests go straight to the spawn stage, past the checks made at a press, so that stage has
// to check the slot against the spellbook again before reading it.
TEST(Casting, ACastRequestThatNoLongerFitsTheSpellbookIsSkipped) {
  engine::log::CaptureSink logs;
  SpellApp game;
  const Entity ann = game.player(1);
  game.at<common::Spellbook>(ann).list.clear();  // reset between the press and the spawn
  game.world().send_event(CastSpellEvent{ann, 1, 0, SpellCasterType::Player});
  game.world().send_event(CastSpellEvent{ann, 1, 7, SpellCasterType::Player});
  game.step();
  EXPECT_TRUE(game.spells().empty());
  // The id counter moves on although nothing was spawned, so spell ids may have gaps.
  EXPECT_EQ(game.world().resource<NextSpellId>().value, 2u);
  EXPECT_EQ(logs.count(engine::log::Level::Warn, "Skipping cast of slot 0 by entity " + fmt::format("{}", ann) +
                                                     ": the spellbook no longer holds a spell there"),
            1u);
}

// The range follows the time held: 64 steps of 1/128 s are 0.5 s, a quarter of the 2 s cast, so
// the spell gets 100 of its 400 units.
TEST(Casting, AReleaseSendsTheSpellAShareOfItsRangeAndStartsTheCooldown) {
  SpellApp game;
  const Entity ann = game.player(1);
  game.press(1);
  game.step(64);  // pressed in the first of these steps: held 0.5 s of the 2 s cast at the next
  const Entity spell = game.spells()[0];
  game.release(1);
  game.step();
  EXPECT_EQ(*game.of<SpellState>(spell), SpellState::Moving);
  EXPECT_EQ(*game.of<SpellRange>(spell), (SpellRange{100.0f, 400.0f}));
  EXPECT_EQ(game.of<SpellInitialPosition>(spell)->value, (engine::Vec3{35.0f, 0.0f, 0.0f}));
  EXPECT_EQ(*game.of<collisions::Collider>(spell), released_spell_collider(10.0f));
  EXPECT_EQ(game.of<collisions::Collider>(spell)->mask, 0x1bu);
  const auto moving = game.sent<SpellMovingEvent>();
  ASSERT_EQ(moving.size(), 1u);
  EXPECT_EQ(moving[0].event, (SpellMovingEvent{1, 0, {35.0f, 0.0f}}));
  const common::Spell& entry = game.of<common::Spellbook>(ann)->list[0];
  // The cooldown is a flag and a timer in the caster's spellbook entry; a press is refused while
  // the flag is set.
  EXPECT_TRUE(entry.incd);
  EXPECT_EQ(entry.cd.duration(), engine::Duration::from_secs(3));

  // Cooling down from the release: a press is refused until 3 s have been counted.
  game.press(1);
  // 3 s are 384 steps, so one step is still to go here. That last step clears the flag and winds
  // the timer back to zero for the next cast.
  game.step(383);
  EXPECT_TRUE(game.of<common::Spellbook>(ann)->list[0].incd);
  EXPECT_EQ(game.of<common::Mana>(ann)->current, 70u);
  game.step();
  EXPECT_FALSE(game.of<common::Spellbook>(ann)->list[0].incd);
  EXPECT_EQ(game.of<common::Spellbook>(ann)->list[0].cd.elapsed(), engine::Duration{});
  game.press(1);
  game.step();
  EXPECT_EQ(game.of<common::Mana>(ann)->current, 40u);
}

// Casting names a single spell, so a second press has to remove the first one; otherwise it would
// stay behind with nothing pointing to it.
TEST(Casting, ASecondPressBeforeTheReleaseReplacesTheChargingSpell) {
  engine::log::CaptureSink logs;
  SpellApp game;
  const Entity ann = game.player(1);
  game.press(1);
  game.step();
  const Entity first = game.spells()[0];
  game.press(1);
  game.step();
  EXPECT_FALSE(game.world().contains(first));
  ASSERT_EQ(game.spells().size(), 1u);
  EXPECT_EQ(game.of<Spell>(game.spells()[0])->value, 2u);
  EXPECT_EQ(game.of<common::Casting>(ann)->value, game.spells()[0]);
  EXPECT_EQ(game.of<common::Mana>(ann)->current, 40u);  // the first cast's mana is not returned
  EXPECT_TRUE(logs.contains(fmt::format("Cleaning up existing casting spell {} for entity {}", first, ann)));
}

// The spell's state decides whether it outlives its caster. A charging spell takes its place and
// facing from the caster and cannot go on without it; a moving one needs nothing more from it.
TEST(Casting, ASpellStillChargingGoesWithItsCasterWhileAReleasedOneFliesOn) {
  SpellApp game;
  const Entity ann = game.player(1);
  const Entity bo = game.player(2, 0.0f, 300.0f);
  game.press(1);
  game.press(2);
  game.step();
  ASSERT_EQ(game.spells().size(), 2u);
  const Entity released = game.of<common::Casting>(ann)->value;
  const Entity charging = game.of<common::Casting>(bo)->value;
  game.release(1);
  game.step();
  ASSERT_EQ(*game.of<SpellState>(released), SpellState::Moving);

  // Both players leave the match: their entities go, as when their clients disconnect.
  game.world().despawn_recursive(ann);
  game.world().despawn_recursive(bo);
  game.step();
  EXPECT_FALSE(game.world().contains(charging));
  ASSERT_TRUE(game.world().contains(released));
  // The position is read after the step that cleans up, so the comparison shows that the released
  // spell still moves and does not merely still exist.
  const float x = game.of<engine::Transform>(released)->translation.x;
  game.step();
  EXPECT_GT(game.of<engine::Transform>(released)->translation.x, x);
}

// With no client to release it, a monster's spell leaves on its own timer and so gets the full 400
// units. A release from the client with the same id must not touch it.
TEST(Casting, AMonstersSpellGoesWhenItsCastTimeIsOverAndNoClientReleasesIt) {
  SpellApp game;
  const Entity wolf = game.monster(5, 0.0f, 0.0f, false);
  game.player(5, 500.0f, 500.0f);  // a client whose id is the monster's
  game.world().send_event(CastSpellEvent{wolf, 5, 0, SpellCasterType::Monster});
  game.step();
  const Entity spell = game.spells()[0];
  game.release(5);
  game.step(255);
  EXPECT_EQ(*game.of<SpellState>(spell), SpellState::Charging);
  game.step();  // the 256th tick of its 2 s cast timer
  EXPECT_EQ(*game.of<SpellState>(spell), SpellState::Moving);
  EXPECT_EQ(game.of<SpellRange>(spell)->current, 400.0f);
  EXPECT_TRUE(game.of<common::Spellbook>(wolf)->list[0].incd);
}

TEST(Flight, ASpellFliesOneUnitAStepAtSpeed128AndStopsAtItsRangeForItsDuration) {
  SpellDefinition quick = bolt();
  // No cast time gives a release factor of 1, so the spell gets all 100 units. At 128 units a
  // second and 1/128 s a step it moves one whole unit a step, which a float holds exactly, so
  // positions are compared without a tolerance.
  quick.cast_time = 0.0f;
  quick.range = 100.0f;
  SpellApp game({quick});
  game.player(1, 0.0f, 0.0f, {0}, team::TeamId::A, std::numbers::pi_v<float> / 2);
  game.press(1);
  game.step();
  const Entity spell = game.spells()[0];
  game.release(1);
  game.step();  // released 35 units ahead, along +y
  EXPECT_EQ(game.of<SpellInitialPosition>(spell)->value.y, 35.0f);
  for (int i = 1; i <= 99; ++i) {
    game.step();
    ASSERT_EQ(game.of<engine::Transform>(spell)->translation.y, 35.0f + static_cast<float>(i)) << i;
    ASSERT_EQ(*game.of<SpellState>(spell), SpellState::Moving) << i;
  }
  // The cosine of pi/2 as a float is not quite 0, so x drifts slightly and needs a tolerance.
  EXPECT_LT(std::fabs(game.of<engine::Transform>(spell)->translation.x), 1e-4f);
  game.step();  // the hundredth unit
  // The duration counts from the end of the flight: the spell stays for 10 + 245 steps and goes at
  // the 256th, which is 2 s.
  EXPECT_EQ(*game.of<SpellState>(spell), SpellState::Active);
  EXPECT_TRUE(game.world().has<ActiveSpell>(spell));
  game.step(10);
  EXPECT_EQ(game.of<engine::Transform>(spell)->translation.y, 135.0f);  // it stays
  game.step(245);
  EXPECT_TRUE(game.world().contains(spell));
  game.step();  // 256 steps of its 2 s duration
  EXPECT_FALSE(game.world().contains(spell));
}

// A flying spell may take away only the Casting that belongs to its own cast. Were it to clear the
// component at later flight steps too, the second spell would lose its link to the caster while
// still charging.
TEST(Flight, AFlyingSpellLeavesTheCastersNewChargingSpellItsCasting) {
  SpellApp game;
  const Entity ann = game.player(1);
  game.press(1);
  // A full charge gives 400 units of flight, so the first spell is still under way when the second
  // is checked.
  game.step(256);
  const Entity first = game.spells()[0];
  game.release(1);
  game.step(2);  // flying its full 400 units; its first flight step took its Casting away
  EXPECT_FALSE(game.of<common::Casting>(ann));
  game.at<common::Spellbook>(ann).list[0].incd = false;  // no wait for the cooldown
  game.press(1);
  game.step();
  const Entity second = game.spells()[1];
  game.step(3);
  EXPECT_EQ(*game.of<SpellState>(first), SpellState::Moving);
  ASSERT_TRUE(game.of<common::Casting>(ann));
  EXPECT_EQ(game.of<common::Casting>(ann)->value, second);
}

TEST(Casting, NoSpellIsCastInTheLearnPhase) {
  SpellApp game;
  const Entity ann = game.player(1);
  game.world().resource_mut<engine::NextState<state::RoundState>>()->set(state::RoundState{state::round_state::Learn{}});
  // The phase change above is only a request; this step applies it before the press arrives.
  game.step();
  game.press(1);
  game.step();
  EXPECT_EQ(game.of<common::Mana>(ann)->current, 100u);
  EXPECT_TRUE(game.spells().empty());
}

}  // namespace
}  // namespace mechanics_core::spell
