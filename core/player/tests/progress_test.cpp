// Death, level-ups, attribute upgrades and the casting state, driven by injected events.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/buff/components.hpp"
#include "core/buff/events.hpp"
#include "core/common/combat.hpp"
#include "core/common/timers.hpp"
#include "core/item/events.hpp"
#include "core/player/casting.hpp"
#include "core/player/colliders.hpp"
#include "core/player/death.hpp"
#include "core/player/levels.hpp"
#include "core/player/tests/player_app.hpp"
#include "core/spell/events.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::player {
namespace {

using engine::log::CaptureSink;
using testing::PlayerApp;

// Returns the events of one type that the world still holds. The cursor is local and starts at 0,
// so a call takes nothing away from the systems' own readers, and calling it twice without a step
// between gives the same list.
template <class E>
std::vector<E> read_all(engine::World& world) {
  std::vector<E> out;
  uint64_t cursor = 0;
  engine::EventReader<E> reader(world.resource<engine::Events<E>>(), cursor);
  for (const E& e : reader.read()) out.push_back(e);
  return out;
}

class Death : public ::testing::Test {
 protected:
  PlayerApp game;
  engine::Entity ann = game.spawn(7);
  engine::Entity bo = game.spawn(8);

  // Leaves a player as a killing blow would, with no health and a known attacker. Both parts are
  // needed, since zero health without an attacker does not kill. Nothing happens until the next
  // step, where the death is noticed.
  void hit_to_zero(engine::Entity victim, engine::Entity attacker) {
    game.at<common::Health>(victim).current = 0;
    game.world().insert(victim, common::LastAttacker{attacker});
  }
};

TEST_F(Death, AKillByAPlayerIsAnnouncedToEveryoneAndTheCorpseTurnedOver) {
  CaptureSink logs;
  // The second stack has a 0 in it and is still expected in the drop below: the inventory is
  // handed over as it stands, without sorting out entries.
  game.at<common::Inventory>(ann) = common::Inventory{{{3, 2}, {5, 0}}, 40};
  game.world().get_mut<engine::Transform>(ann)->translation = {12.0f, -4.0f, 1.0f};
  // The bundle brings no collider, so the living one is added by hand. Only then can the test see
  // it exchanged for the dead player's.
  game.world().insert(ann, living_player_collider());
  hit_to_zero(ann, bo);
  game.step();

  EXPECT_TRUE(game.world().has<Dead>(ann));
  EXPECT_EQ(read_all<common::KillEvent>(game.world()), (std::vector<common::KillEvent>{{bo, ann}}));
  const auto announced = game.sent<common::PlayerKillEvent>();
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].mode, network::SendMode::broadcast());
  // The names come from PlayerApp::spawn, which calls client 8 "P8". The event for clients carries
  // names and a place, while the server's own KillEvent carries the entities, attacker first.
  EXPECT_EQ(announced[0].event.killer, "P8");
  EXPECT_EQ(announced[0].event.target, "P7");
  EXPECT_EQ(announced[0].event.pos.translation, (engine::Vec3{12.0f, -4.0f, 1.0f}));

  // Turned over in the same step.
  EXPECT_EQ(read_all<item::DropItemsEvent>(game.world()),
            (std::vector<item::DropItemsEvent>{{{{3, 2}, {5, 0}}, 40, ann, {12.0f, -4.0f, 1.0f}}}));
  EXPECT_EQ(read_all<spell::CleanupPlayerEffectsEvent>(game.world()),
            (std::vector<spell::CleanupPlayerEffectsEvent>{{ann, spell::CleanupReason::Death}}));
  EXPECT_EQ(read_all<buff::CleanupBuffsEvent>(game.world()), (std::vector<buff::CleanupBuffsEvent>{{ann, true}}));
  EXPECT_EQ(game.of<collisions::Collider>(ann), dead_player_collider());
  // Five seconds is the default delay; the practice test below sets respawn_delay to 0 and gets a
  // timer of zero length.
  EXPECT_EQ(game.of<RespawnTimer>(ann).value.duration(), engine::Duration::from_secs(5));
  EXPECT_TRUE(logs.contains("Sending kill event for player"));
  EXPECT_TRUE(logs.contains("Player 7 Died. Dropping items and removing collidershape"));
  EXPECT_TRUE(logs.contains("Player died - starting 5 second respawn timer"));

  // Dead once: nothing more is announced, and the corpse does not heal.
  game.step(200);
  // 200 steps are about 1.56 s, so the respawn timer is still running. ann keeps zero health and a
  // recorded attacker all that time, and would be killed again in each step if the dead were not
  // left out.
  EXPECT_EQ(game.sent<common::PlayerKillEvent>().size(), 1u);
  EXPECT_EQ(game.of<common::Health>(ann).current, 0u);
}

TEST_F(Death, AKillingBlowJustBeforeAHealthPointStillKills) {
  // One step before the next point of regeneration (see Pools.TheFirstHealthPointArrivesAtStep596).
  game.at<common::Attributes>(ann) = common::Attributes{};
  common::Health& health = game.at<common::Health>(ann);
  health.max = 1000;
  health.regen = 3;
  // 12,495 is 595 × 21, which fits the 596th step as the one that brings the point, and the high
  // maximum leaves room for it. If regeneration ran before the death check, health would be 1 by
  // then and the kill would be missed.
  health.regen_accumulator = 12'495;
  hit_to_zero(ann, bo);
  game.step();
  EXPECT_TRUE(game.world().has<Dead>(ann));
  EXPECT_EQ(game.of<common::Health>(ann).current, 0u);
  EXPECT_EQ(game.sent<common::PlayerKillEvent>().size(), 1u);
}

TEST_F(Death, AMonsterKillerIsUnknownAndAnEmptyInventoryStillDrops) {
  // An entity with health but no PlayerName stands in for a monster. The clients get "Unknown" for
  // it, while KillEvent still holds the entity itself.
  const engine::Entity monster = game.world().spawn(common::Health{});
  hit_to_zero(ann, monster);
  game.step();
  const auto announced = game.sent<common::PlayerKillEvent>();
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].event.killer, "Unknown");
  EXPECT_EQ(read_all<common::KillEvent>(game.world()), (std::vector<common::KillEvent>{{monster, ann}}));
  const auto drops = read_all<item::DropItemsEvent>(game.world());
  ASSERT_EQ(drops.size(), 1u);
  // The drop event is sent even with nothing in it, so its readers have to accept an empty list.
  EXPECT_TRUE(drops[0].items.empty());
}

TEST_F(Death, NoAttackerNoDeathAndPracticeRespawnsAtOnce) {
  game.at<common::Health>(ann).current = 0;  // no attacker
  game.world().resource_mut<state::GameSettings>()->respawn_delay = 0.0f;
  // ann has no health left herself and still counts as the attacker.
  hit_to_zero(bo, ann);
  game.step();
  EXPECT_FALSE(game.world().has<Dead>(ann));
  EXPECT_TRUE(game.world().has<Dead>(bo));
  // A delay of 0 still goes through Dead and a timer, one of zero length, and bo is still dead at
  // the end of this step.
  EXPECT_EQ(game.of<RespawnTimer>(bo).value.duration(), engine::Duration::zero());
}

TEST(Levels, ThresholdsGrowWithTheLevel) {
  // Level 0 is a case of its own; from level 1 on the threshold is 300 times the level. For the
  // largest level that product does not fit into 32 bits, and the result stays at the maximum
  // instead of wrapping to a small number.
  EXPECT_EQ(xp_threshold(0), 1000u);
  EXPECT_EQ(xp_threshold(1), 300u);
  EXPECT_EQ(xp_threshold(3), 900u);
  EXPECT_EQ(xp_threshold(UINT32_MAX), UINT32_MAX);
}

TEST(Levels, ExperienceBecomesLevelsAndOneNoticeToTheMap) {
  CaptureSink logs;
  PlayerApp game;
  const engine::Entity ann = game.spawn(7);
  const engine::Entity zed = game.spawn(9);
  // spawn has entered client 9 under kMap, and this overwrites the entry. The map lookup decides
  // who gets the notice, so 9 must hear nothing of ann's rise.
  game.world().resource_mut<map::MapMarkerDB>()->by_player.insert_or_assign(9, "elsewhere.tmx");
  game.spawn(8);
  // 1000 pays 300 for level 2 and 600 for level 3. The 100 left over are short of the 900 for
  // level 4 and are kept. Two levels in one step give two skill points and six attribute points,
  // but just one notice to each receiver.
  game.at<PlayerXP>(ann).value = 1000;
  game.at<SkillPoints>(ann).value = 0;
  game.at<common::Level>(zed).value = 0;
  game.at<PlayerXP>(zed).value = 999;
  game.step();
  EXPECT_EQ(game.of<common::Level>(ann).value, 3u);
  EXPECT_EQ(game.of<PlayerXP>(ann).value, 100u);
  EXPECT_EQ(game.of<SkillPoints>(ann).value, 2u);
  EXPECT_EQ(game.of<AttributePoints>(ann).value, 6u);
  EXPECT_TRUE(logs.contains("Player 7 went from level 1 to level 3 (gained 2 skill points, 6 attribute points)"));
  const auto notices = game.sent<LevelUp>();
  ASSERT_EQ(notices.size(), 2u);  // one per player in the map: 7 and 8, not 9
  for (const auto& n : notices) {
    // The value is the client id of the player who rose, not the new level.
    EXPECT_EQ(n.event.value, 7u);
    EXPECT_NE(n.mode.client_id, 9u);
  }
  EXPECT_EQ(game.of<common::Level>(zed).value, 0u);

  game.at<PlayerXP>(zed).value = 1000;
  game.step();
  EXPECT_EQ(game.of<common::Level>(zed).value, 1u);
  EXPECT_EQ(game.of<PlayerXP>(zed).value, 0u);
  game.at<PlayerXP>(zed).value = 300;  // exactly the threshold
  game.step();
  EXPECT_EQ(game.of<common::Level>(zed).value, 2u);
  EXPECT_EQ(game.of<PlayerXP>(zed).value, 0u);
}

class Upgrades : public ::testing::Test {
 protected:
  PlayerApp game;
  engine::Entity ann = game.spawn(7);

  // Sets the stats along with the attributes, so that the two agree before an upgrade. A
  // difference between them would otherwise look like the effect of a buff, which an upgrade keeps
  // while buffs are active.
  void give(const common::Attributes& attributes, uint32_t points) {
    game.at<common::Attributes>(ann) = attributes;
    game.at<common::Stats>(ann) = stats_from_attributes(attributes);
    game.at<AttributePoints>(ann).value = points;
  }
  AttributeUpgradeResponse upgrade(common::AttributeType type) {
    // Sent events pile up from step to step, so the old ones are cleared first and the single
    // answer found must belong to this request.
    game.world().resource_mut<network::SentEvents>()->clear();
    game.send(7, AttributeUpgradeRequest{type});
    game.step();
    const auto answers = game.sent<AttributeUpgradeResponse>();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.at(0).mode, network::SendMode::direct(7));
    return answers.at(0).event;
  }
};

TEST_F(Upgrades, ConstitutionRaisesHealthAndRecomputesTheStats) {
  CaptureSink logs;
  give(common::Attributes{}, 2);
  auto& health = game.at<common::Health>(ann);
  // The point of constitution raises the maximum and the current health by the same 15, from 100
  // to 115 and from 40 to 55, so the damage already taken stays 60. The regeneration is worked out
  // anew and goes from 0 to 3.
  health = common::Health{{.current = 40, .regen = 0, .max = 100, .regen_accumulator = 0}};
  game.at<common::Attributes>(ann).constitution = 0;
  const AttributeUpgradeResponse answer = upgrade(common::AttributeType::Constitution);
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(answer.message, "Constitution increased by 1");
  EXPECT_EQ(answer.updated_attributes.constitution, 1u);
  EXPECT_EQ(answer.remaining_points, 1u);
  EXPECT_EQ(game.of<common::Health>(ann).max, 115u);
  EXPECT_EQ(game.of<common::Health>(ann).current, 55u);
  EXPECT_EQ(game.of<common::Health>(ann).regen, 3u);
  EXPECT_EQ(game.of<common::Stats>(ann).physical_defense, 0u);
  EXPECT_EQ(game.of<common::Stats>(ann).speed, 0u);
  EXPECT_TRUE(logs.contains("Player 7 upgraded Constitution to 1 (points remaining: 1)"));
}

TEST_F(Upgrades, PrecisionAndAgilityAddressTheirOwnFieldsAndTheCapsHold) {
  common::Attributes a;
  a.focus = 49;
  a.precision = 39;
  give(a, 3);
  // A copy taken beforehand, to show that focus and precision leave the stamina pool exactly as it
  // was, even its accumulator.
  const common::Pool stamina = game.of<common::Stamina>(ann);
  upgrade(common::AttributeType::Focus);  // 2 × 50: cast_time 0
  EXPECT_EQ(game.of<common::Stats>(ann).cast_time, 0u);
  upgrade(common::AttributeType::Precision);  // 2 × 40 = 80, capped
  EXPECT_EQ(game.of<common::Attributes>(ann).precision, 40u);
  EXPECT_EQ(game.of<common::Attributes>(ann).agility, 0u);
  EXPECT_EQ(game.of<common::Stats>(ann).crit_chance, 75u);
  EXPECT_EQ(static_cast<const common::Pool&>(game.of<common::Stamina>(ann)), stamina);  // no pool for these
  upgrade(common::AttributeType::Agility);
  EXPECT_EQ(game.of<common::Attributes>(ann).agility, 1u);
  EXPECT_EQ(game.of<common::Stamina>(ann).max, 95u);
  // The integer division drops the half of 9.5.
  EXPECT_EQ(game.of<common::Stamina>(ann).regen, 9u);  // (200 + 750) / 100

  // The three points are spent by now. A refusal is answered too, with the attributes as they are,
  // so the client can correct what it shows.
  const AttributeUpgradeResponse refused = upgrade(common::AttributeType::Strength);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.message, "No attribute points available");
  EXPECT_EQ(refused.updated_attributes, game.of<common::Attributes>(ann));
  EXPECT_EQ(refused.remaining_points, 0u);
}

TEST_F(Upgrades, ActiveBuffsKeepTheirChangesSoThatTheirEndReturnsToTheNewBase) {
  give(common::Attributes{.strength = 10, .agility = 10}, 1);
  buff::ActiveBuff strong;
  strong.applied = true;
  game.world().insert(ann, buff::ActiveBuffs{{strong}});
  // The buff is in force: +15 physical attack, −5 speed.
  game.at<common::Stats>(ann).physical_attack += 15;
  // The changes are made by hand in the stats alone. The upgrade can therefore find them only as
  // the difference between the current stats and those of the old attributes, which it has to take
  // before the attribute rises.
  game.at<common::Stats>(ann).speed -= 5;
  upgrade(common::AttributeType::Strength);
  const common::Stats base = stats_from_attributes(game.of<common::Attributes>(ann));
  EXPECT_EQ(game.of<common::Stats>(ann).physical_attack, base.physical_attack + 15);
  EXPECT_EQ(game.of<common::Stats>(ann).speed, base.speed - 5);
  EXPECT_EQ(game.of<common::Stats>(ann).attack_speed, base.attack_speed);
  // The buff ends: its revert lands exactly on the new base.
  common::Stats reverted = game.of<common::Stats>(ann);
  reverted.physical_attack -= 15;
  reverted.speed += 5;
  EXPECT_EQ(reverted, base);

  // Without effects in force the stats are the base alone (nothing of the old values is kept).
  game.world().remove<buff::ActiveBuffs>(ann);
  // With no active buffs such a difference belongs to nothing that would ever take it back, so the
  // 999 must vanish instead of being carried on to the new base.
  game.at<common::Stats>(ann).physical_attack = 999;
  game.at<AttributePoints>(ann).value = 1;
  upgrade(common::AttributeType::Mental);
  EXPECT_EQ(game.of<common::Stats>(ann), stats_from_attributes(game.of<common::Attributes>(ann)));
}

TEST(Selection, SlotsAreStoredUncheckedAndStepsStopAtTheEnds) {
  PlayerApp game;
  const engine::Entity ann = game.spawn(7);
  auto& book = game.at<common::Spellbook>(ann);
  book.list.resize(2);
  struct Case {
    std::optional<uint8_t> select;
    std::optional<bool> next;
    uint64_t selected;
  };
  // The rows build on each other, as the selection carries over. With two spells the last slot is
  // 1: a step forward from the unchecked 7 lands on 1, while a step back from 7 gives 6, which is
  // still beyond the list.
  const Case cases[] = {{7, std::nullopt, 7}, {std::nullopt, true, 1}, {7, false, 6}, {0, false, 0}, {0, true, 1},
                        {std::nullopt, true, 1}};
  for (const Case& c : cases) {
    // When both are sent in one step the direct choice counts first: {7, false} ends at 6 because
    // the step back starts from 7.
    if (c.select) game.send(7, SpellSelect{*c.select});
    if (c.next) game.send(7, SpellSelectByOne{*c.next});
    game.step();
    EXPECT_EQ(game.of<common::Spellbook>(ann).selected, c.selected);
  }
  // An empty list has no last slot, and size minus one would wrap around in unsigned arithmetic;
  // the selection goes to 0 instead.
  game.at<common::Spellbook>(ann).list.clear();
  game.send(7, SpellSelectByOne{true});
  game.step();
  EXPECT_EQ(game.of<common::Spellbook>(ann).selected, 0u);
}

TEST(CastingState, TheCastEndsWithItsTimerAndPausesInOtherStates) {
  PlayerApp game;
  const engine::Entity ann = game.spawn(7);
  const engine::Entity bo = game.spawn(8);
  const engine::Timer second(engine::Duration::from_secs(1), engine::TimerMode::Once);
  game.at<PlayerState>(ann) = PlayerState::Casting;
  game.world().insert(ann, common::CastingTimer{second});
  game.at<PlayerState>(bo) = PlayerState::Casting;
  game.world().insert(bo, common::CastingTimer{second});

  // 64 steps are exactly 0.5 s, since 128 steps of 7,812,500 ns make one second without rounding.
  // The exact elapsed time and the final step count below rely on this.
  game.step(64);
  game.at<PlayerState>(ann) = PlayerState::Meditating;  // switches to meditating halfway
  game.at<PlayerState>(bo) = PlayerState::Paralized;    // interrupted: the timer stops
  // 100 steps exceed the half second left. ann's timer runs on while meditating and is removed at
  // its end, but the state is not set to Idle over Meditating. bo's timer stands still at 500 ms
  // and is kept.
  game.step(100);
  EXPECT_EQ(game.of<PlayerState>(ann), PlayerState::Meditating);
  EXPECT_FALSE(game.world().has<common::CastingTimer>(ann));
  EXPECT_TRUE(game.world().has<common::CastingTimer>(bo));
  EXPECT_EQ(game.of<common::CastingTimer>(bo).value.elapsed(), engine::Duration::from_millis(500));
  game.at<PlayerState>(bo) = PlayerState::Casting;
  // Back in Casting, bo's timer goes on from where it stopped: 64 + 63 steps are one short of the
  // second, and the next step ends the cast.
  game.step(63);
  EXPECT_EQ(game.of<PlayerState>(bo), PlayerState::Casting);
  game.step();
  EXPECT_EQ(game.of<PlayerState>(bo), PlayerState::Idle);
  EXPECT_FALSE(game.world().has<common::CastingTimer>(bo));
}

}  // namespace
}  // namespace mechanics_core::player
