// The rotational sprite library: angles, the mirror past ±90°, phases with their sheets and clips,
// and shared assets.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/render/plugin.hpp"
#include "engine/render/tests/fixture.hpp"
#include "rotational_sprites/plugin.hpp"
#include "rotational_sprites/systems.hpp"

namespace rotational_sprites {
namespace {

using namespace components;
namespace render = engine::render;
constexpr float kPi = std::numbers::pi_v<float>;

// A headless app with the plugin and a sprite folder "spells/bolt" written to disk, which must be
// there before a spawn asks for its assets. Each phase's clip has two frames of 0.1 s, so it lasts
// 0.2 s.
class RotationalSpritesTest : public ::testing::Test {
 protected:
  RotationalSpritesTest() {
    // Each phase: a 4 × 4 picture of two 4 × 2 frames; the picture's blue channel tells the phase.
    std::string clips = "(clips: {";
    for (ProjectileState p : kPhases) {
      const std::string phase(name(p));
      folder_.png("spells/bolt/" + phase + ".png", 4, 4, static_cast<uint8_t>(p));
      folder_.write("spells/bolt/" + phase + ".sheet.ron", "(image: \"" + phase + ".png\", tile_size: (4, 2), columns: 1, rows: 2)");
      clips += "\"" + phase + "\": (frames: [0, 1], frame_seconds: 0.1),";
    }
    folder_.write("spells/bolt/animation.clips.ron", clips + "})");
    // Time moves 50 ms per update whatever the real clock does, so a frame lasts two updates and a
    // whole clip four.
    app_.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(50)));
    render::fixture::build_headless(app_, folder_.root(), 200, 100);
    app_.add_plugins(plugin::RotationalSpritePlugin{});
    app_.world().spawn(render::camera_2d());
  }

  // The commands only queue the spawn; applying the queue puts the components on the entity, so
  // callers can read them as soon as this returns.
  engine::Entity spawn(engine::Vec2 direction, ProjectileState state = ProjectileState::Cast) {
    engine::CommandQueue queue;
    engine::Commands commands(queue, app_.world());
    engine::Entity e = plugin::spawn_projectile(commands, app_.world().resource<engine::asset::AssetServer>(), "spells", "bolt",
                                                direction, engine::Transform::from_xyz(0, 0, -6.8f), state);
    queue.apply(app_.world());
    return e;
  }
  std::string path_of(engine::asset::AssetId id) { return *app_.world().resource<engine::asset::AssetServer>().path_of(id); }
  const render::Sprite& sprite(engine::Entity e) { return *app_.world().get<render::Sprite>(e); }
  const render::AnimationPlayer& player(engine::Entity e) { return *app_.world().get<render::AnimationPlayer>(e); }
  // Access through get_mut marks the phase as changed even when the value is the same, and that is
  // what the texture system reacts to.
  void set(engine::Entity e, ProjectileState s) { *app_.world().get_mut<ProjectileState>(e) = s; }

  render::fixture::AssetFolder folder_;
  engine::App app_;
};

TEST_F(RotationalSpritesTest, TheSpawnDirectionGivesTheAngle) {
  struct Case {
    engine::Vec2 direction;
    float angle;
    bool mirrored;
  };
  // Straight up and straight down lie exactly on the ±π/2 limit and are not mirrored, as the test
  // is for strictly more. The second direction points almost exactly left, just short of π, and
  // is.
  const Case cases[] = {{{0, 1}, kPi / 2, false},
                        {{-1, 0.001f}, std::atan2(0.001f, -1.0f), true},
                        {{0, 0}, 0.0f, false},
                        {{1, -1}, -kPi / 4, false},
                        {{0, -1}, -kPi / 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y);
    engine::Entity e = spawn(c.direction);
    app_.update();
    EXPECT_FLOAT_EQ(app_.world().get<Rotation>(e)->angle, c.angle);
    EXPECT_LT(app_.world().get<Rotation>(e)->angle, kPi + 1e-6f);
    EXPECT_EQ(sprite(e).flip_y, c.mirrored);
    EXPECT_EQ(app_.world().get<engine::Transform>(e)->rotation, engine::Quat::from_rotation_z(c.angle));
  }
}

TEST_F(RotationalSpritesTest, TheMirrorTestUsesTheWrappedAngle) {
  struct Case {
    float angle;
    float wrapped;
    bool mirrored;
  };
  // For 4.0 the remainder is above π, so one turn comes off: 4 − 6.283 = −2.283, which is beyond
  // −π/2 and mirrored. For −20 the remainder is already −1.150, within the limit, so it is not.
  const Case cases[] = {{7.0f, 7.0f - 6.2831855f, false}, {-2.0f, -2.0f, true},          {3 * kPi / 4, 3 * kPi / 4, true},
                        {4.0f, 4.0f - 6.2831855f, true},  {kPi / 2, kPi / 2, false},     {-kPi / 2, -kPi / 2, false},
                        {-7.0f, -7.0f + 6.2831855f, false}, {kPi, kPi, true},            {-20.0f, -20.0f + 3 * 6.2831855f, false},
                        {-3 * kPi / 4, -3 * kPi / 4, true}};
  engine::Entity e = spawn({1, 0});
  app_.update();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_NEAR(systems::wrap_angle(c.angle), c.wrapped, 1e-5f);
    // Writing through get_mut marks the Rotation as changed, without which the next update would
    // leave the sprite as it was.
    app_.world().get_mut<Rotation>(e)->angle = c.angle;
    app_.update();
    EXPECT_EQ(sprite(e).flip_y, c.mirrored);
    EXPECT_FALSE(sprite(e).flip_x);
    // The turn is by the angle itself, not the wrapped one.
    EXPECT_EQ(app_.world().get<engine::Transform>(e)->rotation, engine::Quat::from_rotation_z(c.angle));
  }
}

TEST_F(RotationalSpritesTest, AMirroredProjectileKeepsItsTopRowUp) {
  // Pointing left: turned by π and mirrored, the picture's top row (v smallest) is on top again.
  for (engine::Vec2 direction : {engine::Vec2{1, 0}, engine::Vec2{-1, 0}, engine::Vec2{-1, 0.3f}}) {
    engine::Entity e = spawn(direction);
    app_.update(2);
    const auto& list = app_.world().resource<render::DrawList>();
    ASSERT_EQ(list.items.size(), 1u);
    const auto* v = &list.vertices[list.items[0].first_vertex];
    // The search for the smallest v starts at 2, above the texture range of 0 to 1, so a vertex
    // always replaces it.
    float top_v = 2, top_row_y = 0, other_y = 0;
    for (int i = 0; i < 4; ++i) top_v = std::min(top_v, v[i].v);
    int top_count = 0;
    for (int i = 0; i < 4; ++i) {
      if (v[i].v == top_v) {
        top_row_y += v[i].y;
        ++top_count;
      } else {
        other_y += v[i].y;
      }
    }
    // Two of the four corners share the smallest v, so each sum below covers two vertices and the
    // sums can be compared without averaging.
    EXPECT_EQ(top_count, 2);
    // y grows upwards, so the larger sum is the higher edge. A turn by π alone would put the top
    // row at the bottom; the mirroring brings it back.
    EXPECT_GT(top_row_y, other_y) << "direction " << direction.x << "," << direction.y;
    // Without this the next direction would find two items in the draw list.
    app_.world().despawn(e);
  }
}

TEST_F(RotationalSpritesTest, APhaseShowsItsSheetAndPlaysItsClipFromTheStart) {
  engine::Entity e = spawn({1, 0}, ProjectileState::Cast);
  app_.update();
  EXPECT_EQ(path_of(sprite(e).image.id()), "spells/bolt/cast.sheet.ron#texture");
  EXPECT_EQ(path_of(player(e).clip.id()), "spells/bolt/animation.clips.ron#cast");
  EXPECT_TRUE(player(e).repeat);
  set(e, ProjectileState::Hit);
  app_.update();
  EXPECT_EQ(path_of(sprite(e).image.id()), "spells/bolt/hit.sheet.ron#texture");
  EXPECT_EQ(path_of(player(e).clip.id()), "spells/bolt/animation.clips.ron#hit");
  EXPECT_FALSE(player(e).repeat);
  // The new clip started at 0 and was advanced by the same update, hence one step of 50 ms.
  EXPECT_FLOAT_EQ(player(e).seek_time, 0.05f);
  app_.update(10);  // once: it rests on its last frame
  // Ten more updates would reach 0.55 s, but a clip that does not repeat stops at its length of
  // 0.2 s.
  EXPECT_FLOAT_EQ(player(e).seek_time, 0.2f);
  EXPECT_EQ(sprite(e).atlas->index, 1u);
  set(e, ProjectileState::Move);
  app_.update(5);
  EXPECT_EQ(path_of(player(e).clip.id()), "spells/bolt/animation.clips.ron#move");
  EXPECT_TRUE(player(e).repeat);
  // Five updates of 50 ms make 0.25 s; taking off one pass of 0.2 s leaves 0.05 s.
  EXPECT_NEAR(player(e).seek_time, 0.05f, 1e-5f) << "0.25 s into a 0.2 s loop";
}

TEST_F(RotationalSpritesTest, WritingTheSamePhaseResetsTheFrameButNotTheClip) {
  engine::Entity e = spawn({1, 0}, ProjectileState::Move);
  // Three updates carry the clip into its second frame, so the reset to frame 0 can be seen below.
  app_.update(3);
  const float played = player(e).seek_time;
  EXPECT_EQ(sprite(e).atlas->index, 1u);
  set(e, ProjectileState::Move);
  // A full update would also advance the clip and set the frame from it, hiding the reset.
  app_.schedule(engine::Update).run(app_.world());  // the library's systems alone
  EXPECT_EQ(sprite(e).atlas->index, 0u);
  EXPECT_FLOAT_EQ(player(e).seek_time, played);
  app_.update();
  EXPECT_GT(player(e).seek_time, played) << "the clip plays on";
}

// Handles to the same path compare equal, whatever phase each projectile starts in. No update is
// needed, as a spawn stores its handles before the assets are used.
TEST_F(RotationalSpritesTest, ProjectilesOfOneFolderShareTheirAssets) {
  engine::Entity a = spawn({1, 0});
  engine::Entity b = spawn({0, 1}, ProjectileState::Idle);
  const auto& ta = *app_.world().get<RotationalTextureSet>(a);
  const auto& tb = *app_.world().get<RotationalTextureSet>(b);
  for (ProjectileState p : kPhases) {
    const std::string key(name(p));
    EXPECT_EQ(ta.textures.at(key), tb.textures.at(key));
    EXPECT_EQ(ta.layouts.at(key), tb.layouts.at(key));
    EXPECT_EQ(app_.world().get<RotationalAnimationClips>(a)->clips.at(key), app_.world().get<RotationalAnimationClips>(b)->clips.at(key));
  }
  // One texture per phase, so the loop above has compared the whole set.
  EXPECT_EQ(ta.textures.size(), 4u);
}

}  // namespace
}  // namespace rotational_sprites
