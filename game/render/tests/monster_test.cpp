// The monster renderer: a monster's sprite through its life (appears, follows, changes, leaves),
// its corpse, and the clean-up.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/log/log.hpp"
#include "game/render/monster/monster.hpp"
#include "game/render/names.hpp"
#include "game/render/tests/character.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render::monster {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::common::Angle;
using mechanics_core::monster::Monster;
using mechanics_core::monster::MonsterKillEvent;
using mechanics_core::monster::MonsterName;
using engine::log::Level;
// Angles here are in radians, counted counter-clockwise from the right: kPi faces left, -kPi / 2
// down and -3 * kPi / 4 down-left.
constexpr float kPi = std::numbers::pi_v<float>;

// The scale is looked up by the exact name, with 2.2 for names it does not know, so "boss" misses
// the boss's 1.8. The folder is forgiving: it lower-cases the name and turns spaces into
// underscores, so both spellings share one folder. Casting has no look of its own and shows as
// walking.
TEST(MonsterSprites, ScaleStateAndFolderByName) {
  EXPECT_EQ(monster_scale("Bandit"), 2.7f);
  EXPECT_EQ(monster_scale("Boss"), 1.8f);
  EXPECT_EQ(monster_scale("boss"), 2.2f) << "compared exactly";
  EXPECT_EQ(monster_scale("Slime"), 2.2f);
  EXPECT_EQ(character_state_from_monster_state(MonsterState::Idle), CharacterState::Idle);
  EXPECT_EQ(character_state_from_monster_state(MonsterState::Chasing), CharacterState::Move);
  EXPECT_EQ(character_state_from_monster_state(MonsterState::Attacking), CharacterState::Attack);
  EXPECT_EQ(character_state_from_monster_state(MonsterState::Casting), CharacterState::Move);
  // The last two names need lower-casing by Unicode letter; a version for ASCII alone would leave
  // É, Ñ and the Greek capitals as they are.
  const std::pair<const char*, const char*> folders[] = {
      {"Boss", "boss"}, {"boss", "boss"}, {"Dire Wolf", "dire_wolf"}, {"Sunstone Guardian", "sunstone_guardian"},
      {"ÉLAN Ñandú", "élan_ñandú"}, {"ΣΟΦΊΑ", "σοφία"}};
  for (auto [name, folder] : folders) EXPECT_EQ(character_folder(name), folder) << name;
}

// Every test starts inside a match, with the world's monsters and their sprites as separate
// entities. A test changes the monster, runs a frame, and then looks at the sprite it finds
// through the tracker by the monster's id.
class MonsterLifeTest : public ::testing::Test {
 protected:
  MonsterLifeTest() {
    engine::log::set_filter("info,game::render=debug");
    r_.go(AppState::Connected);
  }
  // Makes only the monster, as it would arrive from the server. Its sprite appears with the next
  // update, so the tracker must not be asked before that.
  engine::Entity spawn(uint64_t id, const char* name, engine::Vec3 at = {40, 60, 0}) {
    return r_.world().spawn(engine::Transform::from_translation(at), Monster{id}, MonsterName{name}, MonsterState::Idle, Angle{0});
  }
  const MonsterSpriteTracker& tracker() { return r_.world().resource<MonsterSpriteTracker>(); }
  // The component has to be there, since the pointer is dereferenced at once; a removed sprite is
  // checked with contains instead.
  template <class C>
  const C& of(engine::Entity e) {
    return *r_.world().get<C>(e);
  }
  RenderApp r_;  // frames of 0.1 s
};

// Takes one monster through its whole life. The sprite entity found in the first frame must stay
// the same one until the monster is despawned.
TEST_F(MonsterLifeTest, AMonsterAppearsFollowsAndLeaves) {
  engine::log::CaptureSink log;
  const engine::Entity wolf = spawn(20, "Dire Wolf");
  r_.app.update();
  ASSERT_EQ(tracker().sprites.size(), 1u);
  const engine::Entity sprite = tracker().sprites.at(20);
  // The tracker keeps two maps: from the id to the sprite, and from the monster's entity to its
  // id. Both must be emptied when the monster goes.
  EXPECT_EQ(tracker().monster_ids.at(wolf), 20u);
  EXPECT_EQ(of<MonsterOwner>(sprite).id, 20u);
  // The depth is -6.9 whatever the monster's own z; it stays so further down, when the monster
  // moves to z 3.
  EXPECT_EQ(of<engine::Transform>(sprite).translation, (engine::Vec3{40, 60, -6.9f}));
  EXPECT_EQ(of<engine::Transform>(sprite).scale, engine::Vec3::splat(2.2f));
  EXPECT_EQ(testing::character_of(r_.world(), sprite), "monsters/dire_wolf");
  EXPECT_TRUE(log.contains("Created sprite for monster ID: 20 with character: Dire Wolf"));
  // Standing still, it stays idle facing right.
  r_.app.update(3);
  EXPECT_EQ(of<CharacterState>(sprite), CharacterState::Idle);
  EXPECT_EQ(of<FacingDirection>(sprite), FacingDirection::Right);
  // It chases down-left, then attacks.
  *r_.world().get_mut<MonsterState>(wolf) = MonsterState::Chasing;
  r_.world().get_mut<Angle>(wolf)->value = -3 * kPi / 4;
  r_.world().get_mut<engine::Transform>(wolf)->translation = {10, 5, 3};
  r_.app.update();
  EXPECT_EQ(of<CharacterState>(sprite), CharacterState::Move);
  EXPECT_EQ(of<FacingDirection>(sprite), FacingDirection::DownLeft);
  EXPECT_EQ(of<engine::Transform>(sprite).translation, (engine::Vec3{10, 5, -6.9f})) << "its own depth";
  // Casting walks on: nothing of the sprite's state is written, so the walk goes on unbroken.
  const engine::Tick before = r_.world().change_tick();
  *r_.world().get_mut<MonsterState>(wolf) = MonsterState::Casting;
  r_.app.update();
  // Changed matches what was written after the tick taken before the frame. Writing the same Move
  // again would count as well, so this tells an untouched state from one rewritten with an equal
  // value.
  engine::Query<engine::Entity, engine::Changed<CharacterState>> written(r_.world(), engine::SystemTicks{before, 0});
  EXPECT_FALSE(written.contains(sprite));
  EXPECT_EQ(of<CharacterState>(sprite), CharacterState::Move);
  *r_.world().get_mut<MonsterState>(wolf) = MonsterState::Attacking;
  r_.app.update();
  EXPECT_EQ(of<CharacterState>(sprite), CharacterState::Attack);
  // It leaves this client's view.
  log.clear();
  r_.world().despawn(wolf);
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(sprite));
  EXPECT_TRUE(tracker().sprites.empty());
  EXPECT_TRUE(tracker().monster_ids.empty());
  EXPECT_EQ(log.count(Level::Info, "Removed sprite for monster ID: 20"), 1u);
}

// A sprite is made idle and facing right, whatever its monster does. As a monster standing still
// gives no later change to react to, the tracker lists new sprites in fresh, brings them up to
// date in the next frame and then empties the list.
TEST_F(MonsterLifeTest, ANewSpriteShowsItsMonsterAsItIsFromTheNextFrameThoughNothingChanged) {
  // A wolf that stands still, attacking to the left, when it comes into view.
  const engine::Entity wolf = spawn(21, "Dire Wolf");
  *r_.world().get_mut<MonsterState>(wolf) = MonsterState::Attacking;
  r_.world().get_mut<Angle>(wolf)->value = kPi;
  r_.app.update();
  const engine::Entity sprite = tracker().sprites.at(21);
  EXPECT_EQ(of<CharacterState>(sprite), CharacterState::Idle) << "made idle, facing right";
  EXPECT_EQ(of<FacingDirection>(sprite), FacingDirection::Right);
  r_.app.update();
  EXPECT_EQ(of<CharacterState>(sprite), CharacterState::Attack);
  EXPECT_EQ(of<FacingDirection>(sprite), FacingDirection::Left);
  EXPECT_TRUE(tracker().fresh.empty());
}

// Both monsters share id 5, and one update sees the old one gone and the new one there. Removing
// the first sprite must not take the new monster's entry with it, nor may the old sprite be handed
// on.
TEST_F(MonsterLifeTest, AMonsterGoneAndANewOneWithItsIdInOneFrameGetsAFreshSprite) {
  const engine::Entity old = spawn(5, "Slime");
  r_.app.update();
  const engine::Entity first = tracker().sprites.at(5);
  r_.world().despawn(old);
  const engine::Entity again = spawn(5, "Slime", {-100, 0, 0});
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(first));
  ASSERT_EQ(tracker().sprites.size(), 1u);
  EXPECT_NE(tracker().sprites.at(5), first);
  EXPECT_EQ(tracker().monster_ids.at(again), 5u);
  EXPECT_EQ(of<engine::Transform>(tracker().sprites.at(5)).translation.x, -100.0f);
}

// The kill events alone make the corpses; no monster entity is spawned here. Name, place and angle
// all come from the event.
TEST_F(MonsterLifeTest, ADeadMonsterLeavesACorpseForTenSeconds) {
  engine::log::CaptureSink log;
  r_.world().send_event(MonsterKillEvent{engine::Transform::from_xyz(7, 8, 0), -kPi / 2, "Sunstone Guardian"});
  r_.world().send_event(MonsterKillEvent{engine::Transform::from_xyz(-7, 8, 0), 0, "Boss"});
  r_.app.update();
  engine::Query<engine::Entity, const MonsterCorpseSprite&> corpses(r_.world());
  ASSERT_EQ(corpses.count(), 2u);
  const engine::Entity guardian = std::get<0>(*corpses.begin());
  // A corpse lies at -7.0, just below the -6.9 of living monsters, so they are drawn over it.
  EXPECT_EQ(of<engine::Transform>(guardian).translation, (engine::Vec3{7, 8, -7.0f}));
  EXPECT_EQ(of<engine::Transform>(guardian).scale, engine::Vec3::splat(2.2f));
  EXPECT_EQ(of<CharacterState>(guardian), CharacterState::Faint);
  EXPECT_EQ(of<FacingDirection>(guardian), FacingDirection::Down);
  EXPECT_EQ(testing::character_of(r_.world(), guardian), "monsters/sunstone_guardian");
  EXPECT_EQ(log.count(Level::Info, "Monster Sunstone Guardian died at position Vec3(7.0, 8.0, 0.0), spawning corpse"), 1u);
  EXPECT_EQ(log.count(Level::Info, "Monster Boss died at position Vec3(-7.0, 8.0, 0.0), spawning corpse"), 1u);
  // At 0.1 s a frame, the frame that made the corpses and these 98 come to 9.9 s, so both are
  // still there. The next one reaches 10 s and removes them together, with one log line for the
  // two.
  r_.app.update(98);
  EXPECT_EQ(corpses.count(), 2u);
  r_.app.update();
  EXPECT_EQ(corpses.count(), 0u);
  EXPECT_EQ(log.count(Level::Info, "Removing 2 expired monster corpses"), 1u);
}

// One living monster and one corpse are set up, because the corpse is not in the tracker and has
// to be removed as well.
TEST_F(MonsterLifeTest, LeavingTheMatchEmptiesTheTrackerAndTakesTheSprites) {
  spawn(1, "Slime");
  r_.world().send_event(MonsterKillEvent{engine::Transform::from_xyz(0, 0, 0), 0, "Slime"});
  r_.app.update();
  engine::log::CaptureSink log;
  r_.go(AppState::Disconnecting);
  EXPECT_TRUE(tracker().sprites.empty());
  EXPECT_TRUE(tracker().monster_ids.empty());
  EXPECT_EQ(r_.count<MonsterOwner>(), 0u);
  EXPECT_EQ(r_.count<MonsterCorpseSprite>(), 0u);
  EXPECT_EQ(log.count(Level::Info, "Clearing monster sprite tracker"), 1u);
}

}  // namespace
}  // namespace game::render::monster
