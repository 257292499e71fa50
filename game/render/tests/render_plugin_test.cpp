// The render plugin: its order of parts, hit markers, and the clean-up when a match is left.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/log/log.hpp"
#include "game/camera/camera.hpp"
#include "game/render/tests/render_app.hpp"

namespace game::render {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::spell::MeleeCollisionEvent;
using mechanics_core::spell::SpellCollisionEvent;

TEST(RenderPlugin, BuildsThePainterWithTheClientsBaseSettings) {
  RenderApp r;
  // Read in the Menu state before any further frame, so these defaults and the empty marker list
  // must come from building the plugin and not from entering a match.
  const auto& base = r.world().resource<engine::render::ShapeDefaults>().config;
  EXPECT_EQ(base.color, engine::render::Color::white());
  EXPECT_FLOAT_EQ(base.thickness, 0.1f);
  EXPECT_FALSE(base.hollow);
  EXPECT_EQ(base.cap, engine::render::Cap::Round);
  EXPECT_EQ(base.transform, engine::Transform::identity());
  EXPECT_TRUE(r.world().resource<HitMarkers>().markers.empty());
}

TEST(RenderPlugin, HitMarkerColoursByDamage) {
  struct Case {
    uint32_t damage;
    engine::render::Color color;
  };
  // Each pair sits on a border: 20 is still white and 21 orange, 40 still orange and 41 red. The
  // bounds are thus inclusive at the top. The second argument passes straight through as the
  // alpha.
  const Case cases[] = {{0, engine::render::Color::srgba(1, 1, 1, 0.5f)},   {20, engine::render::Color::srgba(1, 1, 1, 0.5f)},
                        {21, engine::render::Color::srgba(1, 0.6f, 0, 0.5f)}, {40, engine::render::Color::srgba(1, 0.6f, 0, 0.5f)},
                        {41, engine::render::Color::srgba(1, 0.2f, 0.2f, 0.5f)}};
  for (const Case& c : cases) EXPECT_EQ(hit_marker_color(c.damage, 0.5f), c.color) << c.damage;
}

// Uses frames of 50 ms, half the usual step, because a marker lives for 0.3 s and its ages have to
// be hit closely. Some tests send collision events, others push markers with a chosen start time
// straight into the list.
class HitMarkerTest : public ::testing::Test {
 protected:
  HitMarkerTest() : r_(fixture::shipped_assets(), engine::Duration::from_millis(50)) {}
  const engine::render::ShapeBuffer& shapes() { return r_.world().resource<engine::render::ShapeBuffer>(); }
  std::vector<HitMarker>& markers() { return r_.world().resource_mut<HitMarkers>()->markers; }
  // What the frame clock will read in the next frame.
  float next_now() {
    // The step is added as a Duration and converted to seconds afterwards, the same way round as
    // the clock, so the result can equal the clock's reading exactly. Adding 0.05f to a float
    // could differ in the last bit. The step must match the one given to the constructor.
    return (r_.world().resource<engine::Time<>>().elapsed() + engine::Duration::from_millis(50)).as_secs_f32();
  }
  RenderApp r_;
};

TEST_F(HitMarkerTest, AMarkerIsDrawnFromTheFrameAfterItsHit) {
  r_.go(AppState::Connected);
  r_.world().send_event(SpellCollisionEvent{1, "Fireball", {100, 50}, 0, 30, {}});
  r_.world().send_event(MeleeCollisionEvent{2, {100, 50}, 0, false, 10});
  r_.app.update();
  // Stops the test if the count is off, since the lines below index into the list. Hits at the
  // same position are not merged.
  ASSERT_EQ(r_.world().resource<HitMarkers>().markers.size(), 2u) << "two hits in one place: two markers";
  EXPECT_EQ(r_.world().resource<HitMarkers>().markers[0].damage, 30u);  // spells first
  EXPECT_FLOAT_EQ(r_.world().resource<HitMarkers>().markers[0].duration, 0.3f);
  EXPECT_TRUE(shapes().shapes.empty()) << "drawing runs before the events are read";
  r_.app.update();
  // Per marker: two lines and a dot, at depth 10, 25 units above the hit.
  ASSERT_EQ(shapes().shapes.size(), 6u);
  EXPECT_FLOAT_EQ(shapes().shapes[0].z, 10.0f);
  EXPECT_EQ(shapes().shapes[0].color.red, 1.0f);
  EXPECT_EQ(shapes().shapes[0].color.green, 0.6f);  // 30 damage: orange
  float cy = 0;
  const auto& dot = shapes().shapes[2];
  // A shape's corners are a run in the shared vertex list, starting at first_vertex. Their mean
  // gives the dot's centre: the hit at 50 plus 25 makes 75.
  for (uint32_t i = 0; i < dot.vertex_count; ++i) cy += shapes().vertices[dot.first_vertex + i].y;
  EXPECT_NEAR(cy / static_cast<float>(dot.vertex_count), 75.0f, 0.5f);
}

TEST_F(HitMarkerTest, GrowsShrinksAndFadesOverItsLife) {
  r_.go(AppState::Connected);
  r_.app.update(3);
  // Markers at known ages in the next frame: the clock will read now + 0.05.
  const float next = next_now();
  // The start is worked back from the clock reading of the frame to come: a start of next − 0.06
  // gives an age of 0.06 when drawn, a fifth of the 0.3 s life.
  for (float age : {0.0f, 0.02f, 0.06f, 0.15f, 0.24f}) markers().push_back(HitMarker{{0, 0}, next - age, 0.3f, 5});
  r_.app.update();
  ASSERT_EQ(shapes().shapes.size(), 15u);
  struct Want {
    float size;   // s
    float alpha;
  };
  // The sizes fit a rise from half to full size over the first fifth of the life, then a loss of
  // 30% over the rest. Age 0.02 gives 0.5 + 0.5 × 0.0667 / 0.2 = 0.6667, and age 0.15, half the
  // life, gives 1 − 0.3 × 0.3 / 0.8 = 0.8875. The alpha is down to half at full size and is 0 by
  // half the life, so the later part is drawn unseen.
  const Want want[] = {{0.5f, 1.0f}, {0.6667f, 1.0f}, {1.0f, 0.5f}, {0.8875f, 0.0f}, {0.775f, 0.0f}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto& dot = shapes().shapes[static_cast<std::size_t>(i) * 3 + 2];
    float radius = 0;
    // The highest corner less the lift of 25 gives the radius, because the markers were placed at
    // y = 0. A full-size dot has a radius of 2.
    for (uint32_t k = 0; k < dot.vertex_count; ++k) radius = std::max(radius, shapes().vertices[dot.first_vertex + k].y - 25.0f);
    EXPECT_NEAR(radius, 2.0f * want[i].size, 0.02f);
    EXPECT_NEAR(dot.color.alpha, want[i].alpha, 0.01f);
  }
}

TEST_F(HitMarkerTest, AMarkerAtExactlyItsDurationIsDrawnOnceMoreThenGoes) {
  r_.go(AppState::Connected);
  // Made at 0 s and drawn when the clock reads 0.3 s: an age of exactly 0.3.
  while (r_.world().resource<engine::Time<>>().elapsed() + engine::Duration::from_millis(50) < engine::Duration::from_millis(300)) {
    // Runs frames until the next one will read 0.3 s, whatever the clock stands at after
    // connecting, instead of relying on a fixed number of frames.
    r_.app.update();
  }
  // Exact equality is meant: a reading one bit off would test an age just beside the limit and say
  // nothing about the limit itself.
  ASSERT_EQ(next_now(), 0.3f);
  markers().push_back(HitMarker{{0, 0}, 0.0f, 0.3f, 50});
  r_.app.update();
  ASSERT_EQ(shapes().shapes.size(), 3u);
  EXPECT_EQ(shapes().shapes[0].color.alpha, 0.0f) << "fully transparent";
  // A marker is dropped only when its age is greater than its duration, so at exactly 0.3 it
  // stays. One frame later the age is 0.35, and it is gone from both the list and the buffer.
  EXPECT_EQ(markers().size(), 1u);
  r_.app.update();
  EXPECT_TRUE(markers().empty());
  EXPECT_TRUE(shapes().shapes.empty());
}

TEST_F(HitMarkerTest, HitsWhileNotConnectedNeverBecomeMarkers) {
  r_.go(AppState::Menu);
  // The hit is sent in the menu, and a frame passes before connecting. It must not wait in the
  // event queue and appear at the start of the match; the two frames afterwards would be enough to
  // read and draw it.
  r_.world().send_event(MeleeCollisionEvent{2, {1, 1}, 0, true, 99});
  r_.app.update();
  r_.go(AppState::Connected);
  r_.app.update(2);
  EXPECT_TRUE(markers().empty());
}

TEST(RenderPlugin, LeavingAMatchClearsEverythingRenderSide) {
  RenderApp r;
  r.go(AppState::Connected);
  auto& world = r.world();
  // A player with his sprites, a map, a loose sprite and an effect.
  world.spawn(engine::Transform::from_xyz(0, 0, 0), mechanics_core::player::Player{7}, mechanics_core::player::PlayerState::Idle,
              mechanics_core::player::PlayerTeam{mechanics_core::team::TeamId::A}, mechanics_core::common::Angle{0});
  world.resource_mut<HitMarkers>()->markers.push_back(HitMarker{});
  world.resource_mut<player::LevelUpEffects>()->effects.push_back(player::LevelUpEffect{});
  // Several frames, so that the player's sprites are made and the map's tiles are spawned before
  // the match is left.
  r.app.update(3);
  ASSERT_EQ(world.resource<player::PlayerSpriteTracker>().sprite_sets.size(), 1u);
  // Makes sure there were tiles to begin with; otherwise the zero counts further down would prove
  // nothing.
  ASSERT_GT(r.count<engine::render::TileStorage>(), 0u);
  // An entity with nothing but the marker component, belonging to no tracker: the component alone
  // must be enough to have it removed on leaving.
  const engine::Entity marked = world.spawn(DespawnMarker{});
  engine::log::CaptureSink log;
  // The clean-up is tied to the change into Disconnecting and is complete within that single
  // frame, for trackers, entities and camera alike.
  r.go(AppState::Disconnecting);
  EXPECT_TRUE(world.resource<player::PlayerSpriteTracker>().sprite_sets.empty());
  EXPECT_TRUE(world.resource<player::PlayerSpriteTracker>().players.empty());
  EXPECT_TRUE(world.resource<player::CorpseSpriteTracker>().corpses.empty());
  EXPECT_TRUE(world.resource<HitMarkers>().markers.empty());
  EXPECT_TRUE(world.resource<player::LevelUpEffects>().effects.empty());
  // The player plugin by itself only empties its tracker; here the sprite entities must be gone
  // too.
  EXPECT_EQ(r.count<directional_sprites::components::DirectionalSprite>(), 0u);
  EXPECT_EQ(r.count<engine::render::TiledMapHandle>(), 0u);
  EXPECT_EQ(r.count<engine::render::TileStorage>(), 0u);
  EXPECT_EQ(r.count<engine::render::TilePos>(), 0u);
  EXPECT_FALSE(world.contains(marked));
  EXPECT_EQ(r.count<camera::MainCamera>(), 0u);
  // Exactly one message from each part shows that no clean-up runs twice for one departure.
  EXPECT_EQ(log.count(engine::log::Level::Info, "Clearing sprite trackers"), 1u);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Cleared effect resources"), 1u);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Clearing player sprite trackers and effects"), 1u);
  // Leaving again finds nothing, and says so.
  r.go(AppState::Menu);
  log.clear();
  r.go(AppState::Disconnecting);
  EXPECT_TRUE(log.contains("Cleaned up 0 visual entities"));
  EXPECT_TRUE(log.contains("Cleaned up 0 map entities"));
}

}  // namespace
}  // namespace game::render
