// The NPC renderer: an NPC's sprite through its life, and the clean-up.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/render/npc/npc.hpp"
#include "game/render/tests/character.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render::npc {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::npc::Npc;
using mechanics_core::npc::NpcName;
using mechanics_core::npc::NpcState;
using directional_sprites::components::FacingDirection;
using engine::log::Level;

// The same arrangement as for monsters: the NPC and its sprite are separate entities, joined by
// the id in the tracker. The debug filter is needed because the creation of a sprite is logged at
// that level.
class NpcTest : public ::testing::Test {
 protected:
  NpcTest() {
    engine::log::set_filter("info,game::render=debug");
    r_.go(AppState::Connected);
  }
  // The NPC gets a scale of 5 so that a sprite copying it would be noticed: the sprite has to come
  // out at 2.
  engine::Entity spawn(uint64_t id, const char* name, engine::Vec3 at = {300, -200, 0.25f}) {
    engine::Transform transform = engine::Transform::from_translation(at);
    transform.scale = engine::Vec3::splat(5.0f);
    return r_.world().spawn(transform, Npc{id}, NpcName{name}, NpcState::Idle);
  }
  const NpcSpriteTracker& tracker() { return r_.world().resource<NpcSpriteTracker>(); }
  RenderApp r_;
};

// Follows one NPC from its first frame to its return under the same id. The sprite must stay the
// same entity through state changes and moves, and be a new one after the NPC was gone.
TEST_F(NpcTest, AnNpcStandsWalksAndGoes) {
  engine::log::CaptureSink log;
  const engine::Entity maren = spawn(3, "Elder Maren");
  r_.app.update();
  ASSERT_EQ(tracker().sprites.size(), 1u);
  const engine::Entity sprite = tracker().sprites.at(3);
  EXPECT_EQ(testing::character_of(r_.world(), sprite), "npcs/elder_maren");
  EXPECT_EQ(r_.world().get<NpcOwner>(sprite)->id, 3u);
  const engine::Transform& t = *r_.world().get<engine::Transform>(sprite);
  // Unlike a monster's sprite, this one takes its depth from the NPC, but only when it is made.
  EXPECT_EQ(t.translation, (engine::Vec3{300, -200, 0.25f}));
  EXPECT_EQ(t.scale, engine::Vec3::splat(2.0f)) << "whatever the NPC's own scale";
  EXPECT_EQ(*r_.world().get<FacingDirection>(sprite), FacingDirection::Down);
  EXPECT_EQ(log.count(Level::Debug, "Created sprite for npc ID: 3 with character: Elder Maren"), 1u);
  // A second frame makes nothing new.
  log.clear();
  // The NPC still stands there unchanged, so a second creation line would mean it was taken for a
  // new one.
  r_.app.update();
  EXPECT_TRUE(log.messages(Level::Debug, "game::render::npc").empty());
  // The second of its states walks (still facing down); it moves, keeping the sprite's depth.
  const std::pair<NpcState, CharacterState> states[] = {
      {NpcState::Talking, CharacterState::Move}, {NpcState::Walking, CharacterState::Idle}, {NpcState::Idle, CharacterState::Idle}};
  // Each state gets a frame of its own, and the facing is checked every time, as no state may turn
  // the sprite.
  for (auto [state, shown] : states) {
    *r_.world().get_mut<NpcState>(maren) = state;
    r_.app.update();
    EXPECT_EQ(*r_.world().get<CharacterState>(sprite), shown);
    EXPECT_EQ(*r_.world().get<FacingDirection>(sprite), FacingDirection::Down);
  }
  r_.world().get_mut<engine::Transform>(maren)->translation = {10, 20, 9};
  r_.app.update();
  // x and y follow the NPC, while its new z of 9 is ignored and the 0.25 from the start stays.
  EXPECT_EQ(r_.world().get<engine::Transform>(sprite)->translation, (engine::Vec3{10, 20, 0.25f}));
  // It leaves this client's map; back later, it gets a new sprite.
  log.clear();
  r_.world().despawn(maren);
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(sprite));
  EXPECT_TRUE(tracker().sprites.empty());
  EXPECT_EQ(log.count(Level::Info, "Removed sprite for npc ID: 3"), 1u);
  // The id is free again once the old sprite is out of the tracker, so id 3 gets a sprite as if
  // seen for the first time.
  spawn(3, "Elder Maren");
  r_.app.update();
  ASSERT_EQ(tracker().sprites.size(), 1u);
  EXPECT_NE(tracker().sprites.at(3), sprite);
}

// The NPC needs a frame in the match first; without a sprite in the tracker, the checks for
// emptiness would hold from the start.
TEST_F(NpcTest, LeavingTheMatchEmptiesTheTracker) {
  spawn(1, "Watchman Tarl");
  r_.app.update();
  engine::log::CaptureSink log;
  r_.go(AppState::Disconnecting);
  EXPECT_TRUE(tracker().sprites.empty());
  EXPECT_EQ(r_.count<NpcOwner>(), 0u);
  EXPECT_EQ(log.count(Level::Info, "Clearing npc sprite tracker"), 1u);
}

}  // namespace
}  // namespace game::render::npc
