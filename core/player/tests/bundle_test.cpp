/*
 * Checks how a stored player record becomes the components of a live player. Most tests pass the
 * same saved_record through PlayerBundle::create and read single components back; the last one
 * starts from a fresh record instead. Attributes and states are also converted back to their
 * stored form, so that saving is held to the same mapping as loading.
 */
#include "core/player/bundle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/time/duration.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::player {
namespace {

namespace stored = shared::models::player;
using engine::Duration;
using engine::TimerMode;

// Stats and attributes hold a different number in each field, so two swapped fields cannot go
// unnoticed. Tests that need another value change their own copy.
stored::Player saved_record() {
  stored::Player p = stored::Player::create(stored::Attributes::all(20));
  p.xp = 250;
  p.level = 3;
  p.points = 2;
  p.att_points = 6;
  p.health = {10, 3, 115, 7};
  p.mana = {70, 4, 71, 8};
  p.stamina = {95, 9, 96, 9};
  p.stats = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  p.team = "B";
  p.position = {12, -7};
  p.state = stored::State::Casting;
  // The second cooldown is 2^64 + 5 ms, which shows whether the upper half is cut off. The
  // selection, 5, lies outside the two-entry list but equals the second spell's id, so a lookup by
  // id instead of by index would be caught.
  p.spells = {{{3, 2, 1500, true}, {5, 1, (engine::u128{1} << 64) + 5, false}}, 5};
  // The {0, 0} entry in the middle must survive loading, or the entry after it would move to
  // another slot.
  p.inventory = {{{7, 2}, {0, 0}, {4, 1}}, 99};
  p.attributes = {.strength = 1, .toughness = 2, .focus = 3, .agility = 4, .precision = 5, .mental = 6,
                  .constitution = 7, .intelligence = 8};
  return p;
}

TEST(PlayerBundle, TakesIdentityProgressAndPoolsFromTheRecord) {
  const PlayerBundle b = PlayerBundle::create(42, "7656@steam", "Ann", saved_record());
  EXPECT_EQ(b.get<Player>(), Player{42});
  EXPECT_EQ(b.get<PlayerEmail>(), PlayerEmail{"7656@steam"});
  EXPECT_EQ(b.get<PlayerName>(), PlayerName{"Ann"});
  // The stored position has only x and y, so z must come out as 0.
  EXPECT_EQ(b.get<engine::Transform>(), engine::Transform::from_xyz(12.0f, -7.0f, 0.0f));
  EXPECT_EQ(b.get<engine::Transform>().rotation, engine::Quat::identity());
  EXPECT_EQ(b.get<engine::Transform>().scale, engine::Vec3::splat(1.0f));
  EXPECT_EQ(b.get<PlayerXP>(), PlayerXP{250});
  EXPECT_EQ(b.get<common::Level>(), common::Level{3});
  EXPECT_EQ(b.get<SkillPoints>(), SkillPoints{2});
  EXPECT_EQ(b.get<AttributePoints>(), AttributePoints{6});
  // The stored accumulators are not taken over: regeneration starts afresh.
  EXPECT_EQ(b.get<common::Health>(), (common::Health{{10, 3, 115, 0}}));
  EXPECT_EQ(b.get<common::Mana>(), (common::Mana{{70, 4, 71, 0}}));
  EXPECT_EQ(b.get<common::Stamina>(), (common::Stamina{{95, 9, 96, 0}}));
  EXPECT_EQ(b.get<common::Stats>(), (common::Stats{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(b.get<PlayerState>(), PlayerState::Casting);
  EXPECT_EQ(b.get<PlayerTeam>(), PlayerTeam{team::TeamId::B});
  // The record sets neither the angle nor the movement timer; both must start at zero.
  EXPECT_EQ(b.get<common::Angle>(), common::Angle{0.0f});
  EXPECT_EQ(b.get<MovementTimer>(), MovementTimer{0.0f});
  EXPECT_EQ(b.get<common::Inventory>(), (common::Inventory{{{7, 2}, {0, 0}, {4, 1}}, 99}));
}

TEST(PlayerBundle, AttributesAreMatchedByName) {
  const PlayerBundle b = PlayerBundle::create(1, "e", "n", saved_record());
  // The two structs declare their fields in different orders, which these initialisers must
  // follow. A copy by position would put focus 3 into agility and exchange constitution 7 with
  // intelligence 8.
  EXPECT_EQ(b.get<common::Attributes>(), (common::Attributes{.strength = 1, .toughness = 2, .agility = 4,
                                                             .precision = 5, .focus = 3, .mental = 6,
                                                             .intelligence = 8, .constitution = 7}));
  EXPECT_EQ(stored_attributes_from(b.get<common::Attributes>()), saved_record().attributes);
}

// Each pair is checked in both directions, so a state that is saved and loaded again comes back
// unchanged.
TEST(PlayerBundle, StatesAreMatchedByName) {
  const std::vector<std::pair<stored::State, PlayerState>> cases = {
      {stored::State::Idle, PlayerState::Idle},           {stored::State::Moving, PlayerState::Moving},
      {stored::State::Dashing, PlayerState::Dashing},     {stored::State::Casting, PlayerState::Casting},
      {stored::State::Attacking, PlayerState::Attacking}, {stored::State::Paralized, PlayerState::Paralized},
      {stored::State::Meditating, PlayerState::Meditating},
  };
  for (const auto& [saved, state] : cases) {
    EXPECT_EQ(player_state_from(saved), state) << engine::reflect::variant_name(state);
    EXPECT_EQ(stored_state_from(state), saved);
  }
}

TEST(PlayerBundle, OnlyTheExactLettersChooseTeamB) {
  // Everything but an exact "B" falls back to team A, including lower-case "b", the empty text and
  // "BB"; a bad record thus still yields a player with a valid team.
  const std::vector<std::pair<std::string, team::TeamId>> cases = {
      {"A", team::TeamId::A}, {"B", team::TeamId::B}, {"a", team::TeamId::A},
      {"b", team::TeamId::A}, {"", team::TeamId::A},  {"BB", team::TeamId::A},
  };
  for (const auto& [text, expected] : cases) {
    stored::Player record = saved_record();
    record.team = text;
    // The quotes keep a failure for the empty text readable.
    EXPECT_EQ(PlayerBundle::create(1, "e", "n", record).get<PlayerTeam>().value, expected) << '"' << text << '"';
  }
}

TEST(PlayerBundle, StoredCooldownsBecomeFreshTimers) {
  const PlayerBundle b = PlayerBundle::create(1, "e", "n", saved_record());
  // An ASSERT, because the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(b.get<common::Spellbook>().list.size(), 2u);
  const common::Spell& first = b.get<common::Spellbook>().list[0];
  EXPECT_EQ(first.id, 3u);
  EXPECT_EQ(first.lvl, 2u);
  // The spell stays on cooldown, but its timer starts from zero: the full 1500 ms must pass again
  // after loading, however much had run before.
  EXPECT_TRUE(first.incd);
  EXPECT_EQ(first.cd, engine::Timer(Duration::from_millis(1500), TimerMode::Once));
  EXPECT_EQ(first.cd.elapsed(), Duration::zero());
  EXPECT_FALSE(first.cd.finished());
  // Only the low 64 bits of the stored milliseconds count.
  EXPECT_EQ(b.get<common::Spellbook>().list[1].cd.duration(), Duration::from_millis(5));
  // An out-of-range selection is kept as it is; it selects nothing.
  EXPECT_EQ(b.get<common::Spellbook>().selected, 5u);
  // Callers of selected_spell must therefore expect null even when the list is not empty.
  EXPECT_EQ(b.get<common::Spellbook>().selected_spell(), nullptr);
}

TEST(PlayerBundle, FreshAttackTimersHaveNotRun) {
  const PlayerBundle b = PlayerBundle::create(1, "e", "n", saved_record());
  const auto& timers = b.get<common::AttackTimer>();
  for (const engine::Timer& timer : {timers.cooldown, timers.attack_state}) {
    EXPECT_EQ(timer.mode(), TimerMode::Once);
    // The expected length is built from the float 0.3f, which is slightly above 0.3, instead of
    // being written as 300 ms, so that the exact comparison can hold.
    EXPECT_EQ(timer.duration(), *Duration::try_from_secs_f32(0.3f));
    EXPECT_EQ(timer.elapsed(), Duration::zero());
    EXPECT_FALSE(timer.finished());
  }
}

TEST(PlayerBundle, AFreshRecordMakesALevelOnePlayerOfTeamA) {
  // A record with all attributes at 20 starts with full health, 400 of 400, and at the stored
  // default position rather than at the origin.
  const PlayerBundle b = PlayerBundle::create(0, "local", "Me", stored::Player::create(stored::Attributes::all(20)));
  EXPECT_EQ(b.get<common::Level>(), common::Level{1});
  EXPECT_EQ(b.get<PlayerTeam>().value, team::TeamId::A);  // the fresh record's "a" is no team letter
  EXPECT_EQ(b.get<common::Health>(), (common::Health{{400, 12, 400, 0}}));
  EXPECT_EQ(b.get<engine::Transform>().translation, (engine::Vec3{-90.0f, -240.0f, 0.0f}));
  EXPECT_TRUE(b.get<common::Spellbook>().list.empty());
  EXPECT_TRUE(b.get<common::Inventory>().items.empty());
}

}  // namespace
}  // namespace mechanics_core::player
