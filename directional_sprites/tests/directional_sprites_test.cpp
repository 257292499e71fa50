// The directional sprite library: one set of loads per character, completion, sheet swaps on
// state changes, and clips that follow state and facing.

#include <gtest/gtest.h>

#include "directional_sprites/plugin.hpp"
#include "directional_sprites/systems.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/tests/fixture.hpp"
#include "engine/task/plugin.hpp"

namespace directional_sprites {
namespace {

using namespace components;
using plugin::DirectionalSpriteRegistry;
namespace render = engine::render;

// A character folder: four sheets of 4 × 2 frames (2 × 2 pixels; the picture's blue channel tells
// the state apart) and the 32 clips, each frames [0, 1, 2, 3] at 0.1 s a frame.
void write_character(const render::fixture::AssetFolder& folder, const std::string& path,
                     std::optional<CharacterState> without = std::nullopt) {
  // Each state gets a picture of 8 × 4 pixels and a sheet that cuts it into tiles of 2 × 2, which
  // gives the 4 columns and 2 rows.
  for (CharacterState s : kStates) {
    // Skips both the picture and the sheet of the left-out state. The clip file below still names
    // that state, so its clips load while its sheet cannot.
    if (s == without) continue;
    const std::string state(name(s));
    folder.png(path + "/" + state + ".png", 8, 4, static_cast<uint8_t>(s));
    folder.write(path + "/" + state + ".sheet.ron",
                 "(image: \"" + state + ".png\", tile_size: (2, 2), columns: 4, rows: 2)");
  }
  // One clip file serves the whole character: 4 states times 8 directions give the 32 entries.
  // Each entry ends in a comma, the last one too, which RON accepts.
  std::string clips = "(clips: {";
  for (CharacterState s : kStates) {
    for (FacingDirection d : kDirections) clips += "\"" + clip_name(s, d) + "\": (frames: [0, 1, 2, 3], frame_seconds: 0.1),";
  }
  folder.write(path + "/animation.clips.ron", clips + "})");
}

// Runs the real plugins over a temporary asset folder. Loads finish only when a test runs the IO
// pool by hand, and time moves in fixed steps, so the tests decide in which frame a sprite
// completes and can work out exact clip times.
class DirectionalSpritesTest : public ::testing::Test {
 protected:
  // Both characters are on disk before the app is told of the folder. The smith has no faint
  // sheet, for the test of a missing sheet.
  DirectionalSpritesTest() {
    write_character(folder_, "monsters/slime");
    write_character(folder_, "npcs/smith", CharacterState::Faint);
    // The first update of an app has a delta of zero; each later one adds 0.05 s, half a clip
    // frame.
    app_.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(50)));
    app_.add_plugins(engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                     engine::asset::AssetPlugin{folder_.root()}, render::Render2dPlugin{}, plugin::DirectionalSpritePlugin{});
  }

  engine::Entity spawn(const std::string& base, const std::string& character, CharacterState state = CharacterState::Idle,
                       FacingDirection direction = FacingDirection::Down) {
    engine::CommandQueue queue;
    engine::Commands commands(queue, app_.world());
    engine::Entity e = plugin::spawn_directional_sprite(commands, base, character, engine::Transform::from_xyz(1, 2, -6.9f),
                                                        state, direction);
    // Applied at once, so the entity carries its components when this returns and a test can look
    // at its request before the first update.
    queue.apply(app_.world());
    return e;
  }
  // Lets every queued load finish; the next update applies them.
  void finish_loads() { app_.world().resource<engine::task::TaskPools>().io().run_pending(); }
  // A sprite counts as complete when it has its Sprite and has lost the loading marker; a pending
  // one fails on the first check already.
  bool complete(engine::Entity e) {
    return app_.world().has<render::Sprite>(e) && !app_.world().has<DirectionalSpriteLoading>(e);
  }
  const render::Sprite& sprite(engine::Entity e) { return *app_.world().get<render::Sprite>(e); }
  const render::AnimationPlayer& player(engine::Entity e) { return *app_.world().get<render::AnimationPlayer>(e); }
  // The sheet is told by the asset path of the image handle. Call it only on a complete sprite,
  // since both the component and the path are dereferenced unchecked.
  std::string sheet_of(engine::Entity e) {
    return *app_.world().resource<engine::asset::AssetServer>().path_of(sprite(e).image.id());
  }
  std::string clip_of(engine::Entity e) {
    return *app_.world().resource<engine::asset::AssetServer>().path_of(player(e).clip.id());
  }
  void set(engine::Entity e, CharacterState s) { *app_.world().get_mut<CharacterState>(e) = s; }
  void set(engine::Entity e, FacingDirection d) { *app_.world().get_mut<FacingDirection>(e) = d; }

  // Declared before the app, so the folder exists when the asset plugin takes its root and
  // outlives the app at destruction.
  render::fixture::AssetFolder folder_;
  engine::App app_;
};

TEST_F(DirectionalSpritesTest, TwoSpritesOfOneCharacterShareOneSetOfLoadsAndCompleteTogether) {
  const engine::Entity a = spawn("monsters", "slime");
  const engine::Entity b = spawn("monsters", "slime", CharacterState::Move);
  EXPECT_TRUE(app_.world().has<DirectionalSpriteLoadRequest>(a));
  EXPECT_EQ(app_.world().get<DirectionalSpriteLoadRequest>(a)->character_path, "monsters/slime");
  app_.update();
  // The reference is kept over the next update, so the later check of `pending` reads the registry
  // as it is then.
  const auto& registry = app_.world().resource<DirectionalSpriteRegistry>();
  EXPECT_EQ(registry.characters.size(), 1u);
  EXPECT_EQ(registry.characters.at("monsters/slime").clips.size(), 32u);
  // Loads are shared per character, but waiting is tracked per sprite: one character, two pending
  // entries.
  EXPECT_EQ(registry.pending.size(), 2u);
  EXPECT_FALSE(app_.world().has<DirectionalSpriteLoadRequest>(a)) << "a request is taken once";
  EXPECT_FALSE(complete(a));
  EXPECT_FALSE(app_.world().has<render::Sprite>(a)) << "nothing is drawn while pending";
  // One read of each file serves both sprites: 4 sheets and the clip file.
  EXPECT_EQ(app_.world().resource<engine::task::TaskPools>().io().run_pending(), 5u);
  app_.update();
  EXPECT_TRUE(complete(a));
  EXPECT_TRUE(complete(b));
  EXPECT_TRUE(registry.pending.empty());
  EXPECT_EQ(sheet_of(a), "monsters/slime/idle.sheet.ron#texture");
  EXPECT_EQ(sheet_of(b), "monsters/slime/move.sheet.ron#texture");
  // The clip has advanced by 0.05 s at most in this frame, which still lies in the first 0.1 s and
  // so in frame 0.
  EXPECT_EQ(sprite(a).atlas->index, 0u);
  EXPECT_EQ(app_.world().get<DirectionalAnimationClips>(a)->clips.size(), 32u);
  EXPECT_EQ(app_.world().get<DirectionalTextureSet>(b)->layouts.size(), 4u);
  // Its clip started in the same frame.
  EXPECT_EQ(clip_of(a), "monsters/slime/animation.clips.ron#idle_down");
  EXPECT_TRUE(player(a).repeat);
}

TEST_F(DirectionalSpritesTest, ASpriteOfALoadedCharacterCompletesInTheFirstFrameAndPlaysAtOnce) {
  spawn("monsters", "slime");
  app_.update();
  finish_loads();
  app_.update();
  const engine::Entity late = spawn("monsters", "slime", CharacterState::Attack, FacingDirection::Left);
  // No loads are run between the spawn and this update: the character's assets are already there,
  // so request, completion and clip start all fit into one frame.
  app_.update();
  ASSERT_TRUE(complete(late));
  EXPECT_EQ(clip_of(late), "monsters/slime/animation.clips.ron#attack_left");
  EXPECT_FALSE(player(late).repeat);
}

TEST_F(DirectionalSpritesTest, ASpritePendingThroughAStateChangeShowsTheSheetOfItsStateWhenComplete) {
  const engine::Entity e = spawn("monsters", "slime");
  app_.update();                        // the request is taken with Idle
  set(e, CharacterState::Attack);       // while it waits
  app_.update();
  finish_loads();
  app_.update();
  ASSERT_TRUE(complete(e));
  // Its clip steps through the attack sheet's frames: the attack sheet it is, not the idle one.
  EXPECT_EQ(sheet_of(e), "monsters/slime/attack.sheet.ron#texture");
  // Image and layout must change together; a new picture cut by the old state's layout handle
  // would pass the path check above.
  EXPECT_EQ(sprite(e).atlas->layout, app_.world().get<DirectionalTextureSet>(e)->layouts.at("attack"));
  EXPECT_EQ(clip_of(e), "monsters/slime/animation.clips.ron#attack_down") << "the clip follows the current state";
  set(e, CharacterState::Move);
  // The move sheet loaded with the others, so a single update is enough for the swap.
  app_.update();
  EXPECT_EQ(sheet_of(e), "monsters/slime/move.sheet.ron#texture");
}

TEST_F(DirectionalSpritesTest, AttackClipsRestartOnlyForANewDirection) {
  const engine::Entity e = spawn("monsters", "slime", CharacterState::Attack, FacingDirection::Right);
  app_.update();
  finish_loads();
  // The completion frame and two more bring the clip to about 0.15 s. That leaves room before its
  // end at 0.4 s, so the next update must show a later time unless the clip was restarted.
  app_.update(3);
  const float time = player(e).seek_time;
  EXPECT_GT(time, 0.0f);
  set(e, CharacterState::Attack);  // attacking again, same way
  app_.update();
  EXPECT_GT(player(e).seek_time, time) << "the attack clip is not restarted";
  set(e, FacingDirection::Down);
  app_.update();
  EXPECT_EQ(clip_of(e), "monsters/slime/animation.clips.ron#attack_down");
  // A clip started from 0 is advanced by the same frame's 0.05 s. Had the old time been kept, this
  // would be about 0.25.
  EXPECT_FLOAT_EQ(player(e).seek_time, 0.05f) << "a new direction starts its clip from the start";
  // Attack, then move: the walk starts from the start.
  set(e, CharacterState::Move);
  app_.update();
  EXPECT_EQ(clip_of(e), "monsters/slime/animation.clips.ron#move_down");
  // Phase passes only between idle and move clips, so the time of the attack clip is dropped.
  EXPECT_FLOAT_EQ(player(e).seek_time, 0.05f);
}

TEST_F(DirectionalSpritesTest, TurningWhileWalkingKeepsTheWalksPhase) {
  const engine::Entity e = spawn("monsters", "slime", CharacterState::Move, FacingDirection::Up);
  app_.update();
  finish_loads();
  app_.update(4);  // 0.05 s in the completion frame, then three more
  EXPECT_FLOAT_EQ(player(e).seek_time, 0.2f);
  set(e, FacingDirection::UpLeft);
  app_.update();
  EXPECT_EQ(clip_of(e), "monsters/slime/animation.clips.ron#move_upleft");
  // The old 0.2 s plus this frame's 0.05 s; a restart would give 0.05.
  EXPECT_FLOAT_EQ(player(e).seek_time, 0.25f);
  // 0.25 s at 0.1 s a frame lies in the third frame, index 2.
  EXPECT_EQ(sprite(e).atlas->index, 2u);
  set(e, CharacterState::Idle);  // idle keeps the phase too
  app_.update();
  EXPECT_EQ(clip_of(e), "monsters/slime/animation.clips.ron#idle_upleft");
  // Repeated float additions and the handover between clips need a tolerance here.
  EXPECT_NEAR(player(e).seek_time, 0.3f, 1e-5f);
  // The cycle loops: 0.4 s a round.
  app_.update(3);
  // Three more steps lead from 0.3 to 0.45 s, which wraps at 0.4 to 0.05.
  EXPECT_NEAR(player(e).seek_time, 0.05f, 1e-5f);
}

TEST_F(DirectionalSpritesTest, ASpriteDespawnedBeforeCompletionLeavesNothing) {
  const engine::Entity e = spawn("monsters", "slime");
  // This update takes the request, so the entity is already on the pending list when it is
  // despawned. The loads then finish for an entity that no longer exists.
  app_.update();
  app_.world().despawn(e);
  finish_loads();
  app_.update();
  EXPECT_TRUE(app_.world().resource<DirectionalSpriteRegistry>().pending.empty());
  EXPECT_FALSE(app_.world().contains(e));
}

TEST_F(DirectionalSpritesTest, AMissingSheetKeepsTheSheetOfThePreviousState) {
  const engine::Entity e = spawn("npcs", "smith");  // has no faint sheet
  app_.update();
  finish_loads();
  app_.update();
  // One missing sheet out of four does not hold up completion, as long as it is not the sheet of
  // the requested state.
  ASSERT_TRUE(complete(e));
  set(e, CharacterState::Faint);
  app_.update();
  // Sheet and clip are updated separately: the swap waits for a layout that does not come, while
  // the clip has loaded and starts.
  EXPECT_EQ(sheet_of(e), "npcs/smith/idle.sheet.ron#texture");
  EXPECT_EQ(clip_of(e), "npcs/smith/animation.clips.ron#faint_down") << "its clip still plays";
  // A sprite requested in the missing state's sheet stays pending, invisibly.
  const engine::Entity fainted = spawn("npcs", "smith", CharacterState::Faint);
  // The second update gives completion another chance, to show that the sprite keeps waiting. The
  // one pending entry is this sprite, as the first smith has completed.
  app_.update(2);
  EXPECT_FALSE(complete(fainted));
  EXPECT_EQ(app_.world().resource<DirectionalSpriteRegistry>().pending.size(), 1u);
}

}  // namespace
}  // namespace directional_sprites
