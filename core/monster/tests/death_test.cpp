// Monster death: the experience table, the kill with its notices, the share of experience, and
// the removal with the drop.

#include "core/monster/death.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/item/events.hpp"
#include "core/monster/tests/monster_app.hpp"
#include "core/team/teams.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster {
namespace {

using engine::Entity;
using testing::MonsterApp;

// Checks the pure arithmetic without an app. Each case pairs a player level with a monster level:
// two levels above the player gives 1.1, while ten and fifteen above both give 1.5, so the
// modifier is capped. Far below the player it stops at 0.2.
TEST(MonsterExperience, TheLevelModifierAndTheTeamBonus) {
  struct Case {
    uint32_t player, monster;
    float modifier;
  };
  const Case cases[] = {
      {5, 7, 1.1f}, {5, 20, 1.5f}, {5, 15, 1.5f}, {5, 5, 0.8f}, {1, 0, 0.2f}, {40, 0, 0.2f},
      {0, 0, 0.2f},  // 0 / 0 is not a number, and the floor wins
      {10, 5, 0.8f * std::pow(0.5f, 1.2f)},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(level_modifier(c.player, c.monster), c.modifier) << c.player << " vs " << c.monster;
  }
  EXPECT_EQ(truncate_xp(100.0f * level_modifier(5, 7)), 110u);
  EXPECT_EQ(truncate_xp(100.0f * level_modifier(5, 20)), 150u);
  // The modifier is 0.8 * 0.5^1.2, about 0.348, so 34.8 points are cut to 34 rather than rounded
  // to 35.
  EXPECT_EQ(truncate_xp(100.0f * level_modifier(10, 5)), 34u);

  // Three percent for each member, up to five members: ten earn no more than five.
  EXPECT_FLOAT_EQ(team_bonus(3), 1.09f);
  EXPECT_FLOAT_EQ(team_bonus(5), 1.15f);
  EXPECT_FLOAT_EQ(team_bonus(10), 1.15f);
  // Values that do not fit a uint32_t are clamped: negative numbers and NaN become 0, and 5e9
  // becomes the largest value.
  EXPECT_EQ(truncate_xp(-3.0f), 0u);
  EXPECT_EQ(truncate_xp(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(truncate_xp(5e9f), 4294967295u);
}

// Gives each test one level 5 monster at (10, 20) that carries items 3 and 5, with its definition
// as the only one in the MonsterDefinitions resource. Recorders collect the kill and drop events,
// so a test sets up a death, steps the app and compares what was written.
class MonsterDeath : public ::testing::Test {
 protected:
  MonsterDeath() {
    testing::record<common::KillEvent>(m.app());
    testing::record<item::DropItemsEvent>(m.app());
    MonsterDefinition def = testing::definition(0);
    def.item_ids = {3, 5};
    m.world().insert_resource(MonsterDefinitions{{{def}}});
    monster = m.spawn_monster(10, 20, def, 10007);
  }

  // Only prepares the death: the monster systems notice the zero health in the next step. Without
  // `by` no LastAttacker is added, so nobody is credited.
  void kill(Entity victim, std::optional<Entity> by) {
    if (by) m.world().insert(victim, common::LastAttacker{*by});
    m.at<common::Health>(victim).current = 0;
  }
  uint32_t xp(Entity player) { return m.of<player::PlayerXP>(player).value; }
  // The recorder appends and does not clear between steps, so the list covers the whole test and a
  // repeated kill would show up as an extra entry.
  const std::vector<common::KillEvent>& kills() { return m.world().resource<testing::Seen<common::KillEvent>>().all; }
  const std::vector<item::DropItemsEvent>& drops() {
    return m.world().resource<testing::Seen<item::DropItemsEvent>>().all;
  }

  MonsterApp m;
  Entity monster;
  engine::log::CaptureSink log;
};

// Follows one solo kill from zero health to the despawn, all within a single step. The angle is
// set to a value other than the default, so the notice must have read it from the monster.
TEST_F(MonsterDeath, AKilledMonsterIsAnnouncedCreditedRemovedAndDropsItsItems) {
  const Entity ann = m.spawn_player(11, 0, 0, testing::kMap, 5);
  m.at<common::Angle>(monster).value = 1.25f;
  kill(monster, ann);
  m.step();

  EXPECT_FALSE(m.world().contains(monster));
  EXPECT_EQ(kills(), (std::vector<common::KillEvent>{{ann, monster}}));
  const auto notices = m.sent<MonsterKillEvent>();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].mode, network::SendMode::broadcast());
  EXPECT_EQ(notices[0].event, (MonsterKillEvent{engine::Transform::from_xyz(10, 20, 0), 1.25f, "Wolf"}));
  ASSERT_EQ(drops().size(), 1u);
  // Each listed item id becomes a pair of id and count, and the drop lies where the monster stood.
  EXPECT_EQ(drops()[0], (item::DropItemsEvent{{{3, 1}, {5, 1}}, 0, monster, {10, 20, 0}}));
  EXPECT_TRUE(log.contains("Sending kill event for monster Wolf"));
  EXPECT_TRUE(log.contains("🪦 Monster 10007 cleaned up and despawned"));
  // Solo: level 5 against level 5 gives 0.8 of 100.
  EXPECT_EQ(xp(ann), 80u);

  // Nothing more happens afterwards.
  m.step(3);
  EXPECT_EQ(kills().size(), 1u);
  EXPECT_EQ(xp(ann), 80u);
}

TEST_F(MonsterDeath, AMonsterAtZeroHealthDiesEvenWithoutALastAttackerAndGivesNoExperience) {
  const Entity ann = m.spawn_player(11, 0, 0);
  kill(monster, std::nullopt);
  m.step();
  EXPECT_FALSE(m.world().contains(monster));
  // A kill without a known attacker is still announced, with the null entity in the killer's
  // place.
  EXPECT_EQ(kills(), (std::vector<common::KillEvent>{{Entity::null(), monster}}));
  EXPECT_EQ(drops().size(), 1u);
  EXPECT_EQ(xp(ann), 0u);

  // Its attacker died before it: the attacker is forgotten, and the monster still dies.
  const Entity other = m.spawn_monster(50, 50, testing::definition(0), 10008);
  const Entity bob = m.spawn_player(12, 0, 0);
  m.world().insert(other, common::LastAttacker{bob});
  m.world().insert(bob, player::Dead{});
  // Health is still full here, so this step only removes the LastAttacker that points at a dead
  // player. The kill follows in the next step and has nobody left to reward.
  m.step();
  EXPECT_FALSE(m.world().has<common::LastAttacker>(other));
  m.at<common::Health>(other).current = 0;
  m.step();
  EXPECT_FALSE(m.world().contains(other));
  EXPECT_EQ(xp(bob), 0u);
}

// Three of the six players should share. Each of the others fails exactly one condition: Dee is on
// another map, Eve is dead and Zed belongs to the other team. The client ids given to the teams
// must match those of the spawned players, since they link a player to a team.
TEST_F(MonsterDeath, ExperienceIsSharedWithTheLivingTeamMatesOnTheKillersMap) {
  team::Teams teams = team::Teams::create_from_env({"1", "2", "3", "4", "5"}, {"9"});
  teams.update_player_connection("1", 11, "Ann");
  teams.update_player_connection("2", 12, "Bob");
  teams.update_player_connection("3", 13, "Cid");
  teams.update_player_connection("4", 14, "Dee");  // on another map
  teams.update_player_connection("5", 15, "Eve");  // dead
  teams.update_player_connection("9", 19, "Zed");  // the other team
  m.world().insert_resource(teams);
  const Entity ann = m.spawn_player(11, 0, 0, testing::kMap, 4);
  const Entity bob = m.spawn_player(12, 0, 0, testing::kMap, 5);
  const Entity cid = m.spawn_player(13, 0, 0, testing::kMap, 6);
  const Entity dee = m.spawn_player(14, 0, 0, "bo_snow.tmx", 5);
  const Entity eve = m.spawn_player(15, 0, 0, testing::kMap, 5);
  const Entity zed = m.spawn_player(19, 0, 0, testing::kMap, 5);
  m.world().insert(eve, player::Dead{});

  kill(monster, bob);
  m.step();
  // Average level 5, modifier 0.8, bonus 1.09: 87 in all, 29 each.
  EXPECT_EQ(xp(ann), 29u);
  // The killer gets the same share as the others, and the level differences between 4, 5 and 6 do
  // not change it either.
  EXPECT_EQ(xp(bob), 29u);
  EXPECT_EQ(xp(cid), 29u);
  EXPECT_EQ(xp(dee), 0u);
  EXPECT_EQ(xp(eve), 0u);
  EXPECT_EQ(xp(zed), 0u);
  EXPECT_TRUE(log.contains("Team XP: 3 members, avg lvl 5.0, monster lvl 5, 29 exp each"));
  EXPECT_TRUE(log.contains("Added 29 exp to team member 13 (level 6)"));
}

// All three victims die in the same step, each with a different reason for paying nothing. The
// kill events are still written and name the killer, even when that is a monster or a dead player.
TEST_F(MonsterDeath, KillsThatGiveNoExperience) {
  const Entity ann = m.spawn_player(11, 0, 0, testing::kMap, 5);
  // Killed by another monster, by a dead player, and a monster of an unknown definition.
  const Entity wolf = m.spawn_monster(0, 0, testing::definition(0), 10010);
  // Id 7 is absent from MonsterDefinitions, which holds only id 0, so the lookup for the reward
  // fails and is logged. The monster is removed all the same.
  const Entity unknown = m.spawn_monster(0, 0, testing::definition(7, "Ghost"), 10011);
  const Entity dead = m.spawn_player(12, 0, 0, testing::kMap, 5);
  m.world().insert(dead, player::Dead{});
  const Entity third = m.spawn_monster(0, 0, testing::definition(0), 10012);
  kill(monster, wolf);
  kill(unknown, ann);
  kill(third, dead);
  m.step();
  EXPECT_TRUE(log.contains("Monster definition not found for ID: 7"));
  EXPECT_FALSE(m.world().contains(monster));
  EXPECT_FALSE(m.world().contains(unknown));
  EXPECT_EQ(kills(), (std::vector<common::KillEvent>{{wolf, monster}, {ann, unknown}, {dead, third}}));
  EXPECT_EQ(xp(ann), 0u);
  EXPECT_EQ(xp(dead), 0u);
}

}  // namespace
}  // namespace mechanics_core::monster
