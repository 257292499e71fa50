// Spell hits and their effects: the mitigated magic hit, friendly fire, the events of a hit, the
// timed effects and their ticks, and the clean-up at death and round reset.

#include "core/spell/effects.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/collisions/event.hpp"
#include "core/spell/bundle.hpp"
#include "core/spell/tests/spell_app.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::spell {
namespace {

using engine::Entity;
using testing::bolt;
using testing::effect_of;
using testing::SpellApp;

// Attack and amount are added, then reduced by defence, with 10 as the floor. The two cases
// against defence 200 show the cap on penetration: 332 of 400 and 664 of 800 are both 0.83, so
// attack beyond 100 adds to the total but no longer weakens the defence.
TEST(MagicDamage, DefenceMitigatesAndEveryHitDealsAtLeastTen) {
  struct Case {
    uint32_t attack, amount, defense, damage;
  };
  const Case cases[] = {
      {50, 100, 100, 121},  // the worked example
      {0, 0, 0, 10},        // nothing still deals 10
      {0, 100, 0, 100},     // no defence: the total
      {0, 100, 1, 100},     // log10(0.8) is below 0: no reduction
      {0, 100, 2, 95},      // defence 2 already reduces
      {100, 300, 200, 332}, // penetration stops at 0.75
      {500, 300, 200, 664},
      {0, 5, 10000, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(magic_damage(c.attack, c.amount, c.defense), c.damage) << c.attack << " + " << c.amount << " vs " << c.defense;
  }
}

// The third argument says whether the change is a debuff, the fourth whether it is being taken
// back. More cast time stat means faster casts, yet here a debuff raises it (80 + 30 = 110) and a
// buff lowers it (110 - 100 = 10).
TEST(TimedStatChanges, DebuffsLowerBuffsRaiseAndCastTimeGoesTheOtherWay) {
  common::Stats stats;
  stats.magical_defense = 3;
  stats.cast_time = 80;
  change_stat(stats, common::stat::MagicalDefense{5}, true, false);
  // The stats are unsigned, so 3 - 5 must stop at 0 instead of wrapping round to a huge number.
  EXPECT_EQ(stats.magical_defense, 0u);
  change_stat(stats, common::stat::MagicalDefense{5}, true, true);
  EXPECT_EQ(stats.magical_defense, 5u);  // the full amount comes back
  change_stat(stats, common::stat::CastTime{30}, true, false);
  EXPECT_EQ(stats.cast_time, 110u);
  change_stat(stats, common::stat::CastTime{100}, false, false);
  EXPECT_EQ(stats.cast_time, 10u);
  change_stat(stats, common::stat::CastTime{100}, false, true);
  EXPECT_EQ(stats.cast_time, 110u);
}

// An app where spells hit: casters and targets, and spells placed on a target by hand as the
// collision stage would mark them.
class Hits : public ::testing::Test {
 protected:
  Hits() : game({bolt(0)}) {}

  // A spell of `effects` from `caster` that has hit `target` (resolved at the next step).
  Entity hit(Entity caster, Entity target, std::vector<SpellEffect> effects, uint64_t id = 1) {
    // The level calculation supplies the remaining values; only the effects are swapped, so the
    // bolt's own damage does not mix into a test.
    SpellDefinition d = bolt(0);
    CalculatedSpell calc = d.calculate_for_level(1);
    calc.effects = std::move(effects);
    const engine::Transform at = engine::Transform::from_xyz(0.0f, 0.0f, 0.0f);
    const Entity spell = game.world().spawn(
        SpellBundle::from_calculated(id, caster, 1, SpellCasterType::Player, at, 0.0f, 0.25f, d, calc),
        SpellCollision{target});
    // Set after the spawn so that it replaces any state the bundle brought along. Together with
    // SpellCollision it makes the next step treat the spell as a finished hit, with no flight or
    // geometry involved.
    game.world().insert(spell, SpellState::Collided);
    return spell;
  }
  // Each client of the map gets its own copy, so one event appears here as many times as there are
  // clients.
  std::vector<SpellCollisionEvent> notices() {
    std::vector<SpellCollisionEvent> out;
    for (const auto& copy : game.sent<SpellCollisionEvent>()) out.push_back(copy.event);
    return out;
  }
  uint32_t health(Entity e) { return game.of<common::Health>(e)->current; }

  SpellApp game;
};

TEST_F(Hits, AnEnemyTakesTheMitigatedHitAndTheMapHearsOfIt) {
  const Entity ann = game.player(1, 0.0f, 0.0f, {0}, team::TeamId::A);
  const Entity bo = game.player(2, 100.0f, 50.0f, {0}, team::TeamId::B);
  game.at<common::Stats>(ann).magical_attack = 50;
  game.at<common::Stats>(bo).magical_defense = 100;
  // The instant damages are summed before defence is applied: 60 + 40 = 100 with attack 50 against
  // defence 100 gives the 121 of the worked example. Resolving them one by one would apply the
  // minimum of 10 to each.
  const Entity spell = hit(ann, bo, {effect_of(effect_kind::Damage{60}), effect_of(effect_kind::Damage{40})}, 7);
  game.step();
  EXPECT_EQ(health(bo), 1000u - 121u);
  EXPECT_FALSE(game.world().contains(spell));
  const auto copies = game.sent<SpellCollisionEvent>();
  ASSERT_EQ(copies.size(), 2u);  // one for each client of the map
  // The event carries both numbers, 121 dealt and 100 as the base, and the position of the target
  // rather than that of the spell, which was spawned at the origin.
  EXPECT_EQ(copies[0].event, (SpellCollisionEvent{7, "Bolt 0", {100.0f, 50.0f}, 0.25f, 121, effect_kind::Damage{100}}));
}

TEST_F(Hits, FriendlyFireHalvesAfterTheMinimumAndMonstersAreNeverFriends) {
  engine::log::CaptureSink logs;
  const Entity ann = game.player(1, 0.0f, 0.0f, {0}, team::TeamId::A);
  const Entity mate = game.player(2, 0.0f, 0.0f, {0}, team::TeamId::A);
  const Entity wolf = game.monster(9);
  hit(ann, mate, {effect_of(effect_kind::Damage{0})});
  hit(ann, wolf, {effect_of(effect_kind::Damage{0})}, 2);
  hit(wolf, mate, {effect_of(effect_kind::Damage{0})}, 3);
  game.step();
  // The order of the two rules shows here: a base of 0 is raised to 10 and then halved to 5 for a
  // team mate. Halving first would give 10. The monster's hit adds its full 10.
  EXPECT_EQ(health(mate), 1000u - 5u - 10u);
  EXPECT_EQ(health(wolf), 990u);
  EXPECT_TRUE(logs.contains("Applied aggregated instant magic damage: 0 base → 10 calculated → 5 final (friendly fire)"));
}

TEST_F(Hits, TimedEffectsAreCopiedOntoTheTargetAndOnlyNonDamageEffectsAreAnnounced) {
  engine::log::CaptureSink logs;
  const Entity ann = game.player(1, 0.0f, 0.0f, {0}, team::TeamId::A);
  const Entity mate = game.player(2, 0.0f, 0.0f, {0}, team::TeamId::A);
  // Preparing sets the amount per tick from the total and the number of ticks: 9 over 3 s at 1 s
  // each is 3.
  const SpellEffect burn = prepare_effect(effect_of(effect_kind::Damage{9}, effect_type::Timed{{3.0f, 1.0f}}));
  const SpellEffect slow = prepare_effect(
      effect_of(effect_kind::Debuff{common::stat::MagicalDefense{10}}, effect_type::Timed{{2.0f, 0.0f}}));
  hit(ann, mate, {burn, slow});
  hit(ann, mate, {slow}, 2);  // a second hit in the same pass: both land in the one new list
  game.step();
  EXPECT_EQ(health(mate), 1000u);
  ASSERT_TRUE(game.of<TimedEffects>(mate));
  const std::vector<SpellEffect>& list = game.of<TimedEffects>(mate)->value;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].kind, EffectKind{effect_kind::Damage{4}});  // halved between team mates
  // The tick value is worked out again after the halving: 9 / 2 = 4 in whole numbers, and 4 over 3
  // ticks is 1. Keeping the old 3 would deal 9 in all and undo the halving.
  EXPECT_EQ(list[0].value, std::optional<uint32_t>{1});
  EXPECT_EQ(list[1].kind, slow.kind);
  EXPECT_EQ(list[2].kind, slow.kind);
  std::vector<EffectKind> kinds;
  for (const SpellCollisionEvent& e : notices()) {
    EXPECT_EQ(e.damage, 0u);
    kinds.push_back(e.kind);
  }
  EXPECT_EQ(kinds, (std::vector<EffectKind>{slow.kind, slow.kind, slow.kind, slow.kind}));  // two hits, two clients
  EXPECT_TRUE(logs.contains("Added timed damage effect: 4 total, 1 per tick, every 1s for 3s (friendly fire - halved)"));
  EXPECT_TRUE(logs.contains("Added timed effect: Debuff(MagicalDefense(10))"));
}

TEST_F(Hits, EventsGoToTheTargetsMapAndAVanishedCasterHitsWithoutAttack) {
  const Entity ann = game.player(1);
  const Entity bo = game.player(2, 0.0f, 0.0f, {0}, team::TeamId::B);
  // The map's name is matched with or without its .tmx ending; a plain comparison would find no
  // client to tell.
  game.at<map::MapMarker>(bo).value = "arena";  // without its ending
  game.at<common::Stats>(ann).magical_attack = 400;
  hit(ann, bo, {effect_of(effect_kind::Damage{50})});
  // The caster goes before the hit is resolved, so its attack of 400 can no longer be read and
  // counts as 0: the hit deals its bare 50. Its client still receives the event.
  game.world().despawn(ann);
  game.step();
  EXPECT_EQ(health(bo), 950u);
  ASSERT_EQ(game.sent<SpellCollisionEvent>().size(), 2u);
}

// A target without Health can take no damage, but the spell must still be removed, or it would
// stay in the world as a finished hit.
TEST_F(Hits, ASpellWhoseTargetHasNoHealthJustGoes) {
  const Entity ann = game.player(1);
  const Entity post = game.world().spawn(engine::Transform{}, map::MapMarker{"arena.tmx"}, common::Stats{});
  const Entity spell = hit(ann, post, {effect_of(effect_kind::Damage{50})});
  game.step();
  EXPECT_FALSE(game.world().contains(spell));
  EXPECT_TRUE(game.sent<SpellCollisionEvent>().empty());
}

TEST_F(Hits, AReleasedSpellHitsWhatItTouchesButNeverItsCasterOrThroughAWall) {
  const Entity ann = game.player(1, 0.0f, 0.0f);
  const Entity bo = game.player(2, 120.0f, 0.0f, {0}, team::TeamId::B);
  game.press(1);
  // A full 2 s of charging gives the bolt enough range to reach the target 120 units away.
  game.step(256);
  const Entity spell = game.spells()[0];
  game.release(1);
  game.step();
  // The loop is bounded so that a spell that misses fails the test instead of hanging it.
  for (int i = 0; i < 100 && game.world().contains(spell); ++i) game.step();
  EXPECT_FALSE(game.world().contains(spell));
  EXPECT_EQ(health(bo), 900u);
  EXPECT_EQ(game.of<common::LastAttacker>(bo)->value, ann);
  EXPECT_EQ(health(ann), 1000u);

  // A wall between: the spell is gone at the wall and nobody is hurt.
  const Entity wall = game.world().spawn(engine::Transform::from_xyz(80.0f, 0.0f, 0.0f),
                                         collisions::Collider{collisions::ColliderShape::Rectangle{{5.0f, 50.0f}}, 16, 7, false},
                                         collisions::Static{});
  (void)wall;
  // Clears the cooldown by hand, since the second shot should not have to wait for it.
  game.at<common::Spellbook>(ann).list[0].incd = false;
  game.press(1);
  game.step(256);
  const Entity second = game.spells()[0];
  game.release(1);
  for (int i = 0; i < 100 && game.world().contains(second); ++i) game.step();
  EXPECT_FALSE(game.world().contains(second));
  // Still the health from the first shot, so the wall stopped the second before it reached the
  // target.
  EXPECT_EQ(health(bo), 900u);
}

// A target with timed effects, stepped by hand.
class Ticks : public ::testing::Test {
 protected:
  // Builds a bare entity that is neither player nor monster: the ticking needs only these
  // components. The effects are prepared here because the stage relies on their timers and tick
  // values.
  Entity target(std::vector<SpellEffect> effects, uint32_t health = 500) {
    common::Health pool;
    pool.current = health;
    pool.max = 500;
    std::vector<SpellEffect> prepared;
    for (const SpellEffect& e : effects) prepared.push_back(prepare_effect(e));
    return game.world().spawn(pool, stats, TimedEffects{prepared});
  }
  static SpellEffect timed(EffectKind kind, float duration, float interval) {
    return effect_of(kind, effect_type::Timed{{duration, interval}});
  }
  uint32_t health(Entity e) { return game.of<common::Health>(e)->current; }

  SpellApp game;
  // Copied into a target when it is spawned, so a test has to change it before calling target.
  common::Stats stats{};
};

// 100 damage over 5 ticks is 20 a tick, and the first comes after a full interval: nothing at step
// 127, 20 at step 128. At step 640 the fifth tick and the end fall together, so the tick must be
// dealt before the effect is removed or the last 20 would be lost.
TEST_F(Ticks, DamageOverTimeTicksAtEachIntervalAndEndsWithItsLastTick) {
  const Entity e = target({timed(effect_kind::Damage{100}, 5.0f, 1.0f)});
  const Entity fast = target({timed(effect_kind::Damage{100}, 0.1f, 0.001f)});  // ticks faster than the step
  game.step(127);
  EXPECT_EQ(health(e), 500u);
  game.step();
  EXPECT_EQ(health(e), 480u);
  // 0.1 s is 12.8 steps, so the effect ends in the 13th, having dealt 13 of its 100.
  EXPECT_EQ(health(fast), 487u);  // 1 a tick (100 ticks), but one tick a step for its 13 steps
  EXPECT_FALSE(game.of<TimedEffects>(fast));
  game.step(511);
  EXPECT_EQ(health(e), 420u);
  ASSERT_TRUE(game.of<TimedEffects>(e));
  game.step();  // the fifth tick and the end, in one run
  EXPECT_EQ(health(e), 400u);
  EXPECT_FALSE(game.of<TimedEffects>(e));
}

// Two equal debuffs are separate entries: both lower the defence, 30 - 10 - 10 = 10, and each
// gives back its own 10 when it ends, at step 128 and step 256. Merging them by stat would lose
// one of the two timers.
TEST_F(Ticks, StatChangesTakeHoldAtOnceAndEachEndsOnItsOwnTimer) {
  stats.magical_defense = 30;
  stats.cast_time = 100;
  const Entity e = target({timed(effect_kind::Debuff{common::stat::MagicalDefense{10}}, 1.0f, 0.0f),
                           timed(effect_kind::Debuff{common::stat::MagicalDefense{10}}, 2.0f, 0.0f),
                           timed(effect_kind::Debuff{common::stat::CastTime{20}}, 1.0f, 0.0f),
                           timed(effect_kind::Buff{common::stat::Speed{7}}, 0.0f, 0.0f)});
  game.step();
  EXPECT_EQ(game.of<common::Stats>(e)->magical_defense, 10u);
  EXPECT_EQ(game.of<common::Stats>(e)->cast_time, 120u);
  EXPECT_EQ(game.of<common::Stats>(e)->speed, 0u);  // a zero-length buff comes and goes in one run
  game.step(127);
  EXPECT_EQ(game.of<common::Stats>(e)->magical_defense, 20u);
  EXPECT_EQ(game.of<common::Stats>(e)->cast_time, 100u);
  game.step(128);
  EXPECT_EQ(game.of<common::Stats>(e)->magical_defense, 30u);
  EXPECT_FALSE(game.of<TimedEffects>(e));
}

// A tick heals 100: 250 goes to 350, then 450, and the third stops at the maximum of 500 instead
// of 550. An entity already at its maximum stays there.
TEST_F(Ticks, RegenerationHealsAHundredAtEachIntervalUpToTheMaximum) {
  const Entity e = target({timed(effect_kind::Regeneration{common::PoolKind::Health}, 3.0f, 1.0f)}, 250);
  const Entity full = target({timed(effect_kind::Regeneration{common::PoolKind::Health}, 3.0f, 1.0f)}, 500);
  game.step(128);
  EXPECT_EQ(health(e), 350u);
  game.step(256);
  EXPECT_EQ(health(e), 500u);
  EXPECT_EQ(health(full), 500u);
  EXPECT_FALSE(game.of<TimedEffects>(e));
}

// With an interval of 0 there are no ticks to spread the amount over, so the full 100 lands in the
// first run and the effect ends without waiting for its 3 s.
TEST_F(Ticks, AnEffectWithoutATickClockActsOnceAndEnds) {
  const Entity hurt = target({timed(effect_kind::Damage{100}, 3.0f, 0.0f)});
  const Entity healed = target({timed(effect_kind::Regeneration{common::PoolKind::Health}, 3.0f, 0.0f)}, 100);
  game.step();
  EXPECT_EQ(health(hurt), 400u);
  EXPECT_EQ(health(healed), 200u);
  EXPECT_FALSE(game.of<TimedEffects>(hurt));
  EXPECT_FALSE(game.of<TimedEffects>(healed));
}

// 30 damage in two ticks is 15 each, so the first tick, at step 64, takes the last 15 health. A
// mark must be there for whoever deals with the death: a null one is added if none exists, and an
// existing one is kept.
TEST_F(Ticks, DamageOverTimeThatKillsLeavesALastAttackerEvenWhenTheCasterIsGone) {
  const Entity unmarked = target({timed(effect_kind::Damage{30}, 1.0f, 0.5f)}, 15);
  const Entity marked = target({timed(effect_kind::Damage{30}, 1.0f, 0.5f)}, 15);
  const Entity caster = game.world().spawn(engine::Transform{});
  game.world().insert(marked, common::LastAttacker{caster});
  game.world().despawn(caster);
  game.step(64);
  EXPECT_EQ(health(unmarked), 0u);
  ASSERT_TRUE(game.of<common::LastAttacker>(unmarked));
  EXPECT_TRUE(game.of<common::LastAttacker>(unmarked)->value.is_null());  // credited to no one
  EXPECT_EQ(game.of<common::LastAttacker>(marked)->value, caster);        // whoever hit it last, gone or not
  // The second tick meets a health of 0, and 0 - 15 must not wrap round in an unsigned number.
  game.step(64);
  EXPECT_EQ(health(unmarked), 0u);  // stays at 0
}

class Cleanup : public ::testing::Test {
 protected:
  Cleanup() {
    ann = game.player(1);
    common::Stats& s = game.at<common::Stats>(ann);
    s.magical_defense = 50;
    s.cast_time = 100;
    s.cooldown_reduction = 20;
  }
  // Inserting the list does not touch the stats, so a test that marks effects as in force has to
  // set the changed stats itself.
  void effects(std::vector<SpellEffect> list) { game.world().insert(ann, TimedEffects{std::move(list)}); }
  // The applied flag tells the clean-up whether a change is already part of the stats and so has
  // to be taken back.
  static SpellEffect applied(EffectKind kind, bool in_force = true) {
    SpellEffect e = prepare_effect(effect_of(kind, effect_type::Timed{{10.0f, 0.0f}}));
    e.applied = in_force;
    return e;
  }

  SpellApp game;
  Entity ann;
};

TEST_F(Cleanup, DeathTakesBackTheChangesInForceOnceAndClearsTheSpellState) {
  engine::log::CaptureSink logs;
  // As if in force: defence lowered by 10, cast time raised by 30, cooldown reduction raised by 5.
  game.at<common::Stats>(ann).magical_defense = 40;
  game.at<common::Stats>(ann).cast_time = 130;
  game.at<common::Stats>(ann).cooldown_reduction = 25;
  // Only what is in force is undone: 40 + 10 = 50, 130 - 30 = 100 and 25 - 5 = 20. Taking back the
  // speed debuff that was not yet in force would leave speed at 9 instead of 0.
  effects({applied(effect_kind::Debuff{common::stat::MagicalDefense{10}}),
           applied(effect_kind::Debuff{common::stat::CastTime{30}}),
           applied(effect_kind::Buff{common::stat::CooldownReduction{5}}),
           applied(effect_kind::Debuff{common::stat::Speed{9}}, false),  // landed, not yet in force
           applied(effect_kind::Damage{40})});
  game.world().send_event(CleanupPlayerEffectsEvent{ann, CleanupReason::Death});
  // A second clean-up of the same player in the same step must find the list already gone;
  // reverting twice would raise the defence to 60.
  game.world().send_event(CleanupPlayerEffectsEvent{ann, CleanupReason::RoundReset});
  // The monster is not a player, so this request only logs the one warning counted below.
  game.world().send_event(CleanupPlayerEffectsEvent{game.monster(3), CleanupReason::Death});
  game.step();
  const common::Stats& s = *game.of<common::Stats>(ann);
  EXPECT_EQ(s.magical_defense, 50u);
  EXPECT_EQ(s.cast_time, 100u);
  EXPECT_EQ(s.cooldown_reduction, 20u);
  EXPECT_EQ(s.speed, 0u);
  EXPECT_FALSE(game.of<TimedEffects>(ann));
  EXPECT_EQ(logs.count(engine::log::Level::Info, "  🛡️  Reverted magical defense debuff: +10"), 1u);
  EXPECT_EQ(logs.count(engine::log::Level::Info, "  ⏱️  Reverted cast time increase: -30"), 1u);
  EXPECT_TRUE(logs.contains("🧹 Cleaning up spell effects for player 1 (reason: Death)"));
  EXPECT_TRUE(logs.contains("🧹 Cleaning up spell effects for player 1 (reason: RoundReset)"));
  EXPECT_EQ(logs.messages(engine::log::Level::Warn).size(), 1u);
  EXPECT_TRUE(logs.messages(engine::log::Level::Warn)[0].starts_with("Failed to find player entity for spell cleanup: "));
}

TEST_F(Cleanup, AChargingSpellGoesAndAReleasedOneFliesOn) {
  game.press(1);
  game.step(256);
  const Entity flying = game.spells()[0];
  game.release(1);
  // The second of these steps is the first of flight, which takes away the Casting of the released
  // spell. The next press can then set it for the new one.
  game.step(2);
  game.at<common::Spellbook>(ann).list[0].incd = false;
  game.press(1);
  game.step();
  const Entity charging = game.spells()[1];
  game.world().send_event(CleanupPlayerEffectsEvent{ann, CleanupReason::Death});
  game.step();
  // The clean-up finds the spell through the player's Casting, which now names the charging one;
  // the flying spell is no longer linked that way and is left alone.
  EXPECT_FALSE(game.world().contains(charging));
  EXPECT_TRUE(game.world().contains(flying));
  EXPECT_FALSE(game.of<common::Casting>(ann));
}

}  // namespace
}  // namespace mechanics_core::spell
