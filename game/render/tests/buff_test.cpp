// The buff renderer: ground buffs' sprites, the row of active buffs above a player with its
// compaction, a player who leaves, and the clean-up.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/render/buff/buff.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render::buff {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::buff::BuffDefId;
using mechanics_core::buff::BuffDefinition;
using mechanics_core::buff::BuffDefinitions;
using mechanics_core::buff::BuffExpiredEvent;
using mechanics_core::buff::BuffPickupEvent;
using mechanics_core::buff::BuffState;
using mechanics_core::player::Player;
using engine::log::Level;

TEST(BuffSprites, TheRowIsCentredOnThePlayer) {
  struct Case {
    std::size_t slot, shown;
    float x;
  };
  // Slots are 20 apart and the middle of the row is on the player: x = 100 + 20 * (slot - (shown -
  // 1) / 2). The last of four is at 100 + 20 * 1.5 = 130. Halves are exact in floats, so the test
  // can compare with EXPECT_EQ.
  const Case cases[] = {{0, 1, 100}, {0, 2, 90}, {1, 2, 110}, {0, 3, 80}, {1, 3, 100}, {2, 3, 120}, {3, 4, 130}};
  for (const Case& c : cases) EXPECT_EQ(row_x(100, c.slot, c.shown), c.x) << c.slot << " of " << c.shown;
}

// Each test starts Connected with four definitions: ids 0 to 2 have art, 3 has an empty sprite
// folder, and 9 is used as an id that does not exist. pick and expire only send an event, so
// nothing shows before the next update.
class BuffTest : public ::testing::Test {
 protected:
  BuffTest() {
    // Several checks read debug lines, so the renderer's loggers are let through at that level.
    engine::log::set_filter("info,game::render=debug");
    BuffDefinitions buffs;
    buffs.list = {BuffDefinition{.id = 0, .name = "Swiftness", .sprite = "swiftness"},
                  BuffDefinition{.id = 1, .name = "Might", .sprite = "might"},
                  BuffDefinition{.id = 2, .name = "Arcane Focus", .sprite = "arcane_focus"},
                  BuffDefinition{.id = 3, .name = "Plain", .sprite = ""}};
    r_.world().insert_resource(std::move(buffs));
    r_.go(AppState::Connected);
  }
  engine::Entity join(uint64_t id, engine::Vec2 at) { return r_.world().spawn(engine::Transform::from_xyz(at.x, at.y, 0), Player{id}); }
  void pick(uint64_t player, uint32_t def) { r_.world().send_event(BuffPickupEvent{1, def, player, {}}); }
  void expire(uint64_t player, uint32_t def) { r_.world().send_event(BuffExpiredEvent{player, def}); }
  const BuffSpriteTracker& tracker() { return r_.world().resource<BuffSpriteTracker>(); }
  // at throws if the player shows no such buff, so the test fails there instead of going on with
  // an invalid entity.
  engine::Entity active(engine::Entity player, uint32_t def) { return tracker().active_buff_sprites.at({player, def}); }
  engine::Vec3 at(engine::Entity e) { return r_.world().get<engine::Transform>(e)->translation; }
  std::string path(engine::asset::AssetId id) { return r_.world().resource<engine::asset::AssetServer>().path_of(id).value_or(""); }
  RenderApp r_;
};

TEST_F(BuffTest, AGroundBuffShowsUntilItIsTaken) {
  engine::log::CaptureSink log;
  const engine::Entity buff = r_.world().spawn(engine::Transform::from_xyz(50, 60, 0), BuffDefId{1}, BuffState::Available);
  r_.world().spawn(engine::Transform::from_xyz(0, 0, 0), BuffDefId{3}, BuffState::Available);  // no art
  r_.app.update(2);
  ASSERT_EQ(tracker().buff_sprites.size(), 1u);
  const engine::Entity sprite = tracker().buff_sprites.at(buff);
  EXPECT_EQ(r_.world().get<BuffSpriteOwner>(sprite)->buff, buff);
  EXPECT_EQ(at(sprite), (engine::Vec3{50, 60, -7.1f}));
  EXPECT_EQ(r_.world().get<engine::Transform>(sprite)->scale, engine::Vec3::splat(1.8f));
  EXPECT_EQ(*r_.world().get<BuffAnimationState>(sprite), BuffAnimationState::Idle);
  EXPECT_EQ(path(r_.world().get<engine::render::Sprite>(sprite)->image.id()), "buffs/might/idle.sheet.ron#texture");
  EXPECT_EQ(path(r_.world().get<engine::render::AnimationPlayer>(sprite)->clip.id()), "buffs/might/animation.clips.ron#idle");
  EXPECT_TRUE(r_.world().get<engine::render::AnimationPlayer>(sprite)->repeat);
  EXPECT_TRUE(log.contains(fmt::format("Created sprite for buff: Might (entity: {:?})", engine::debug(buff))));
  // It follows its buff, keeping its depth and size.
  r_.world().get_mut<engine::Transform>(buff)->translation = {70, 80, 4};
  r_.app.update();
  // The buff's own z of 4 does not reach the sprite; only x and y are taken over.
  EXPECT_EQ(at(sprite), (engine::Vec3{70, 80, -7.1f}));
  // Taken: gone in the frame its state leaves Available, while the buff entity is still there.
  log.clear();
  *r_.world().get_mut<BuffState>(buff) = BuffState::PickedUp;
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(sprite));
  EXPECT_TRUE(tracker().buff_sprites.empty());
  // The line says despawned although only the state changed: both ways of losing a ground buff are
  // expected to share this wording.
  EXPECT_TRUE(log.contains(fmt::format("Removed sprite for despawned buff: {:?}", engine::debug(buff))));
}

TEST_F(BuffTest, AnUnknownGroundBuffIsSkippedWithOneDebugLine) {
  engine::log::CaptureSink log;
  const engine::Entity stray = r_.world().spawn(engine::Transform::from_xyz(0, 0, 0), BuffDefId{9}, BuffState::Available);
  r_.app.update(3);
  EXPECT_TRUE(tracker().buff_sprites.empty());
  // Three frames, one line. The count takes in every debug message of this logger, so an
  // additional one of another kind would fail the test too.
  EXPECT_EQ(log.messages(Level::Debug, "game::render::buff").size(), 1u);
  EXPECT_TRUE(log.contains(fmt::format("Buff {:?} has no definition with id 9; not drawn", engine::debug(stray))));
}

TEST_F(BuffTest, ActiveBuffsStandInARowAboveThePlayerThatClosesUp) {
  const engine::Entity ana = join(7, {100, 0});
  const engine::Entity bo = join(8, {-300, 0});
  engine::log::CaptureSink log;
  // All these events are read in one update, in the order sent, so the first three picks take
  // slots 0, 1 and 2.
  pick(7, 0);
  pick(7, 1);
  pick(7, 2);
  pick(7, 1);   // again while shown: nothing new
  pick(7, 3);   // no art: no slot
  pick(7, 9);   // no definition
  pick(99, 0);  // nobody here
  pick(8, 2);
  r_.app.update();
  EXPECT_EQ(log.count(Level::Debug, "Created active buff effect Might on player 7 in slot 1"), 1u);
  // Seven picks for this player and her neighbours' ids leave three slots here: the repeated
  // Might, the buff without art and the unknown id take none, not even an empty one.
  ASSERT_EQ(tracker().active_buff_slots.at(ana).size(), 3u);
  const engine::Entity swift = active(ana, 0), might = active(ana, 1), focus = active(ana, 2);
  // With three shown, the first is 20 left of the player's x of 100, and the row stands 70 above
  // her y of 0.
  EXPECT_EQ(at(swift), (engine::Vec3{80, 70, 2.9f}));
  EXPECT_EQ(at(might), (engine::Vec3{100, 70, 2.9f}));
  EXPECT_EQ(at(focus), (engine::Vec3{120, 70, 2.9f}));
  EXPECT_EQ(at(active(bo, 2)), (engine::Vec3{-300, 70, 2.9f})) << "each row is centred on its own player";
  EXPECT_EQ(r_.world().get<engine::Transform>(swift)->scale, engine::Vec3::splat(0.8f));
  EXPECT_EQ(*r_.world().get<BuffAnimationState>(swift), BuffAnimationState::Active);
  EXPECT_EQ(path(r_.world().get<engine::render::Sprite>(swift)->image.id()), "buffs/swiftness/active.sheet.ron#texture");
  // The middle one ends: the others close up from the next frame on.
  expire(7, 1);
  expire(7, 3);   // not shown: nothing changes
  expire(99, 0);  // nobody here
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(might));
  // The slot number moves from 2 to 1 in the frame of the expiry itself; the position catches up
  // in the next one, which is why a second update comes before the x checks.
  EXPECT_EQ(r_.world().get<ActiveBuffSprite>(focus)->slot, 1u);
  // The row is indexed by slot and holds definition ids: Swiftness (0) stays in slot 0 and Arcane
  // Focus (2) moves up to slot 1.
  EXPECT_EQ(tracker().active_buff_slots.at(ana), (std::vector<std::optional<uint32_t>>{0u, 2u}));
  r_.app.update();
  EXPECT_EQ(at(swift), (engine::Vec3{90, 70, 2.9f}));
  EXPECT_EQ(at(focus), (engine::Vec3{110, 70, 2.9f}));
  // Taken again, it goes to the end of the row.
  pick(7, 1);
  r_.app.update();
  EXPECT_EQ(r_.world().get<ActiveBuffSprite>(active(ana, 1))->slot, 2u);
  // A new sprite is already placed for the longer row in the frame it is made: slot 2 of 3 gives
  // 100 + 20 = 120.
  EXPECT_EQ(at(active(ana, 1)), (engine::Vec3{120, 70, 2.9f}));
  // The row follows its player.
  r_.world().get_mut<engine::Transform>(ana)->translation = {0, 500, 0};
  r_.app.update();
  // Three are shown again, so slot 0 is at 0 - 20 = -20 and 500 + 70 = 570.
  EXPECT_EQ(at(swift), (engine::Vec3{-20, 570, 2.9f}));
}

TEST_F(BuffTest, APlayerWhoLeavesThisClientsViewTakesHisBuffsWithHim) {
  const engine::Entity ana = join(7, {0, 0});
  const engine::Entity bo = join(8, {50, 0});
  pick(7, 0);
  pick(7, 1);
  pick(8, 0);
  r_.app.update();
  // The sprites are looked up before the player goes, because active would throw once her entries
  // have been erased.
  const engine::Entity swift = active(ana, 0), might = active(ana, 1), bos = active(bo, 0);
  r_.world().despawn(ana);  // out of this client's map
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(swift));
  EXPECT_FALSE(r_.world().contains(might));
  EXPECT_FALSE(tracker().active_buff_slots.contains(ana));
  EXPECT_EQ(tracker().active_buff_sprites.size(), 1u);
  EXPECT_TRUE(r_.world().contains(bos));
  // Back in view later with a new entity, he starts a new row.
  const engine::Entity again = join(7, {0, 0});
  pick(7, 1);
  r_.app.update();
  // Rows belong to the player's entity, not to the player id: id 7 is the same as before, but
  // Might, once in slot 1, now gets slot 0.
  EXPECT_EQ(r_.world().get<ActiveBuffSprite>(active(again, 1))->slot, 0u);
}

TEST_F(BuffTest, LeavingTheMatchEmptiesTheTracker) {
  join(7, {0, 0});
  pick(7, 0);
  // One active buff and one ground buff together give all three of the tracker's containers an
  // entry to lose.
  r_.world().spawn(engine::Transform::from_xyz(0, 0, 0), BuffDefId{1}, BuffState::Available);
  r_.app.update();
  engine::log::CaptureSink log;
  r_.go(AppState::Disconnecting);
  EXPECT_TRUE(tracker().buff_sprites.empty());
  EXPECT_TRUE(tracker().active_buff_sprites.empty());
  EXPECT_TRUE(tracker().active_buff_slots.empty());
  // Emptying the tracker is not enough: no entity with a BuffSprite may remain in the world
  // either.
  EXPECT_EQ(r_.count<BuffSprite>(), 0u);
  EXPECT_EQ(log.count(Level::Info, "Clearing buff sprite tracker"), 1u);
}

}  // namespace
}  // namespace game::render::buff
