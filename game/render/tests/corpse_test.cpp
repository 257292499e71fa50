// Corpses of killed players and level-up bursts: a corpse's life (made, replaced, expired, taken
// early by a revival) and the burst's geometry and life.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/log/log.hpp"
#include "game/render/player/corpse.hpp"
#include "game/render/tests/character.hpp"
#include "game/render/tests/render_app.hpp"
#include "game/render/tests/shapes.hpp"

namespace game::render::player {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::common::Angle;
using mechanics_core::common::PlayerKillEvent;
using mechanics_core::player::Dead;
using mechanics_core::player::LevelUp;
using mechanics_core::player::Player;
using mechanics_core::player::PlayerName;
using mechanics_core::player::PlayerTeam;
using mechanics_core::team::TeamId;
using engine::log::Level;
constexpr float kPi = std::numbers::pi_v<float>;

// Each test starts Connected and steps time by whole frames, so lifetimes are checked by counting
// updates. join puts players at the origin, while kill sends its own position, which shows that a
// corpse is placed from the event and not from the victim's Transform.
class CorpseTest : public ::testing::Test {
 protected:
  CorpseTest() {
    engine::log::set_filter("info,game::render=debug");
    r_.go(AppState::Connected);
  }
  // Dead is the default because a corpse whose player is not dead is removed in the very frame it
  // is made; tests that want a living player pass false.
  engine::Entity join(uint64_t id, const char* name, TeamId team, bool dead = true) {
    engine::Entity e = r_.world().spawn(engine::Transform::from_xyz(0, 0, 0), Player{id}, PlayerName{name},
                                        mechanics_core::player::PlayerState::Idle, PlayerTeam{team}, Angle{0});
    if (dead) r_.world().insert(e, Dead{});
    return e;
  }
  void kill(const char* name, float x, float y, float angle) {
    r_.world().send_event(PlayerKillEvent{"Mara", name, engine::Transform::from_xyz(x, y, 0), Angle{angle}});
  }
  const CorpseSpriteTracker& corpses() { return r_.world().resource<CorpseSpriteTracker>(); }
  RenderApp r_;  // frames of 0.1 s
};

TEST_F(CorpseTest, AKilledPlayerLiesWhereHeFellForFiveSeconds) {
  join(7, "Ana", TeamId::B);
  join(8, "Bo", TeamId::A);
  engine::log::CaptureSink log;
  // An angle of -3 * pi / 4 is 135 degrees clockwise from the positive x axis, which points down
  // and left.
  kill("Ana", 120, -40, -3 * kPi / 4);
  kill("Bo", 0, 0, 0);
  kill("Nobody", 0, 0, 0);  // names no player: dropped
  r_.app.update();
  ASSERT_EQ(corpses().corpses.size(), 2u);
  // Corpses are keyed by player id, although the kill event names its victim only by name.
  const engine::Entity corpse = corpses().corpses.at(7);
  const engine::Transform& t = *r_.world().get<engine::Transform>(corpse);
  EXPECT_EQ(t.translation, (engine::Vec3{120, -40, -7.0f}));
  EXPECT_EQ(t.scale, engine::Vec3::splat(2.7f));
  EXPECT_EQ(*r_.world().get<FacingDirection>(corpse), FacingDirection::DownLeft);
  EXPECT_EQ(*r_.world().get<CharacterState>(corpse), CharacterState::Faint);
  EXPECT_EQ(testing::character_of(r_.world(), corpse), "player/B");
  EXPECT_EQ(r_.world().get<CorpseSprite>(corpse)->player_id, 7u);
  EXPECT_TRUE(log.contains("Player Ana died at position Vec3(120.0, -40.0, 0.0), spawning corpse"));
  EXPECT_FALSE(log.contains("Player Nobody died"));
  // Its faint clip plays once.
  r_.app.update(2);
  const auto* player = r_.world().get<engine::render::AnimationPlayer>(corpse);
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->repeat);
  // Both expire together, 5 s after they were made (their first tick is the frame they were made).
  log.clear();
  // One frame made the corpses and two more followed, so 46 bring them to 49 ticks or 4.9 s, still
  // lying; the 50th tick in the next update reaches 5 s.
  r_.app.update(46);
  EXPECT_TRUE(r_.world().contains(corpse));
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(corpse));
  EXPECT_TRUE(corpses().corpses.empty());
  // Both corpses expire in the same frame and share a single line that carries their number.
  EXPECT_EQ(log.count(Level::Info, "Removing 2 expired player corpses"), 1u);
}

TEST_F(CorpseTest, ANewerKillReplacesTheCorpseAndARevivalTakesItAway) {
  const engine::Entity ana = join(7, "Ana", TeamId::A);
  join(9, "Ana", TeamId::B);  // the same name: the first one found is the victim
  kill("Ana", 10, 10, 0);
  // Both kills are read in the same update, so the replacement has to work on a corpse made only a
  // moment earlier in that frame.
  kill("Ana", 50, 50, 0);
  r_.app.update();
  ASSERT_EQ(corpses().corpses.size(), 1u);
  const engine::Entity corpse = corpses().corpses.at(7);
  EXPECT_EQ(r_.world().get<engine::Transform>(corpse)->translation.x, 50.0f) << "the second kill's";
  EXPECT_EQ(r_.count<CorpseSprite>(), 1u) << "the first went at once";
  EXPECT_EQ(testing::character_of(r_.world(), corpse), "player/A");
  r_.app.update(30);  // 3 s later he is alive again
  engine::log::CaptureSink log;
  // Taking Dead away is what counts as a revival here; at about 3 s the corpse would otherwise
  // have 2 s left.
  r_.world().remove<Dead>(ana);
  r_.app.update();
  EXPECT_FALSE(r_.world().contains(corpse));
  EXPECT_TRUE(corpses().corpses.empty());
  EXPECT_EQ(log.count(Level::Info, "Player 7 respawned, removing their corpse early"), 1u);
  // A kill read while the victim is not (yet) dead here goes in the same frame.
  log.clear();
  kill("Ana", 0, 0, 0);
  // Player 7 is alive since the revival above, so this one update both makes the corpse and
  // removes it, and writes the early removal line once.
  r_.app.update();
  EXPECT_TRUE(corpses().corpses.empty());
  EXPECT_EQ(log.count(Level::Info, "Player 7 respawned, removing their corpse early"), 1u);
}

// The burst at a time into its life, painted around the origin: disc, 16 sparks, 3 rings.
std::vector<testing::PaintedShape> burst(float elapsed) {
  testing::Canvas canvas;
  paint_levelup(canvas.painter, {0, 0}, elapsed, 1.5f);
  return canvas.shapes();
}

TEST(LevelUpBurst, Geometry) {
  struct Case {
    float elapsed;
    float disc_radius, disc_alpha;
    float spark_ring, rise, triangle_half, dot_radius;
    float ring_radius[3];
  };
  // The rows are at 0, 0.5 and 0.7 of the 1.5 s life. With p as that share, the disc radius is 30
  // + 50p and the rise 120p. Ring radii start 14 apart, grow by 70p and wrap from 90 back to 20:
  // the third is at 48 + 49 = 97 in the last row, hence 27.
  const Case cases[] = {
      {0.0f, 30, 0.3f, 15, 0, 6, 4, {20, 34, 48}},
      {0.75f, 55, 0.15f, 37.5f, 60, 4, 2.5f, {55, 69, 83}},
      {1.05f, 65, 0.09f, 46.5f, 84, 3.2f, 1.9f, {69, 83, 27}},  // the third ring has started again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    const auto shapes = burst(c.elapsed);
    // One disc, 16 sparks and 3 rings. This must be an ASSERT, since the checks below index into
    // the list by that paint order.
    ASSERT_EQ(shapes.size(), 20u);
    for (const auto& s : shapes) EXPECT_EQ(s.z, -8.0f);
    EXPECT_NEAR(shapes[0].width() / 2, c.disc_radius, 0.3f);
    EXPECT_NEAR(shapes[0].color.alpha, c.disc_alpha, 1e-5f);
    EXPECT_EQ(shapes[0].color.green, 0.843f);
    for (int k = 0; k < 16; ++k) {
      SCOPED_TRACE(k);
      const auto& spark = shapes[1 + k];
      // Sixteen sparks share the full circle, one every 22.5 degrees; even ones are triangles and
      // odd ones dots.
      const float phi = static_cast<float>(k) * kPi / 8;
      EXPECT_NEAR(spark.centre_x(), c.spark_ring * std::cos(phi), 0.2f);
      EXPECT_NEAR(spark.centre_y(), c.spark_ring * std::sin(phi) + c.rise, 0.2f);
      if (k % 2 == 0) {
        EXPECT_NEAR(spark.width() / 2, c.triangle_half, 1e-3f);
        EXPECT_EQ(spark.color.green, 1.0f) << "yellow";
      } else {
        EXPECT_NEAR(spark.width() / 2, c.dot_radius, 0.1f);
        EXPECT_EQ(spark.color.green, 0.843f) << "gold";
      }
    }
    for (int j = 0; j < 3; ++j) {
      const auto& ring = shapes[17 + j];
      // g is how far the ring has grown between radius 20 and 90. At radius 55 it is 0.5, so the
      // ring is 1 thick, its outer edge is at 55.5 and its alpha is 0.25.
      const float g = (c.ring_radius[j] - 20) / 70;
      EXPECT_NEAR(ring.width() / 2, c.ring_radius[j] + (1 - g), 0.3f) << "ring " << j << ": radius plus half its thickness";
      EXPECT_NEAR(ring.color.alpha, 0.5f * (1 - g), 1e-3f);
    }
  }
}

TEST_F(CorpseTest, ALevelUpBurstFollowsItsPlayerForOneAndAHalfSeconds) {
  const engine::Entity ana = join(7, "Ana", TeamId::A, false);
  const engine::Entity bo = join(8, "Bo", TeamId::A, false);
  r_.app.update();
  r_.world().send_event(LevelUp{7});
  r_.world().send_event(LevelUp{8});
  r_.world().send_event(LevelUp{99});  // nobody here: dropped
  r_.app.update();
  // A reference into the resource, not a copy, so the later checks see the list as each update
  // leaves it.
  const auto& effects = r_.world().resource<LevelUpEffects>().effects;
  ASSERT_EQ(effects.size(), 2u);
  // Counts the burst's shapes by their depth of -8, the one the geometry test checks; shapes at
  // other depths are ignored.
  auto level_up_shapes = [&] {
    std::size_t n = 0;
    for (const auto& s : r_.world().resource<engine::render::ShapeBuffer>().shapes) n += s.z == -8.0f;
    return n;
  };
  EXPECT_EQ(level_up_shapes(), 0u) << "drawn from the next frame on";
  r_.world().get_mut<engine::Transform>(ana)->translation = {300, 100, 0};
  r_.app.update();
  EXPECT_EQ(level_up_shapes(), 40u);
  EXPECT_EQ(effects[0].position, (engine::Vec2{300, 100})) << "it follows him";
  // Bo leaves: his burst goes undrawn.
  r_.world().despawn(bo);
  r_.app.update();
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(level_up_shapes(), 20u);
  // The updates after the one that read the event are 1 + 1 + 12 = 14, or 1.4 s. The next two go
  // to 1.6 s, clearly past the end, so rounding at exactly 1.5 s does not matter.
  r_.app.update(12);  // 1.4 s after it was read
  EXPECT_EQ(effects.size(), 1u);
  r_.app.update(2);
  EXPECT_TRUE(effects.empty());
  EXPECT_EQ(level_up_shapes(), 0u);
}

}  // namespace
}  // namespace game::render::player
