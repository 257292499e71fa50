// The shapes around living players: treasure rings in the Hold phase, dash arcs and the
// meditation capsule with its rising lines.

#include <gtest/gtest.h>

#include <numbers>

#include "core/item/definition.hpp"
#include "core/state/game_state.hpp"
#include "engine/app/states.hpp"
#include "game/render/player/effects.hpp"
#include "game/render/tests/render_app.hpp"
#include "game/render/tests/shapes.hpp"

namespace game::render::player {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::common::Angle;
using mechanics_core::common::Inventory;
using mechanics_core::item::ItemDefinition;
using mechanics_core::item::ItemDefinitions;
using mechanics_core::item::ItemKind;
using mechanics_core::player::Player;
using mechanics_core::state::RoundState;
constexpr float kPi = std::numbers::pi_v<float>;

// Paints on a bare canvas at fixed times and measures the bounds of the result. The height is 84,
// twice the circles' radius of 42, plus the absolute value of H, which climbs evenly from -34 to
// 16 over the four seconds. At 6 s the second cycle is half done: H = -34 + 50 * 0.5 = -9, so the
// capsule is 84 + 9 = 93 tall.
TEST(PlayerEffects, MeditationCapsuleOverItsFourSecondCycle) {
  struct Case {
    float t;
    float height;  // the whole capsule, top to bottom
  };
  // Starts 118 tall (H = -34), one circle of 84 at 68 %, 100 tall just before the end.
  const Case cases[] = {{0.0f, 118.0f}, {2.72f, 84.0f}, {3.999f, 100.0f}, {4.0f, 118.0f}, {6.0f, 93.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    testing::Canvas canvas;
    const EffectClock clock = EffectClock::at(c.t);
    paint_meditation(canvas.painter, {10, 20}, -6.0f, clock);
    const auto shapes = canvas.shapes();
    // A rectangle (none while it has no height), two circles, five lines.
    ASSERT_GE(shapes.size(), 7u);
    // Counted back from the end, because the rectangle may be missing: the last five shapes are
    // the lines, and the two or three before them make up the capsule.
    const std::size_t capsule = shapes.size() - 5;
    // Both bounds start inverted, so the first shape replaces them.
    float top = -1e9f, bottom = 1e9f;
    for (std::size_t i = 0; i < capsule; ++i) {
      top = std::max(top, shapes[i].max_y);
      bottom = std::min(bottom, shapes[i].min_y);
      EXPECT_EQ(shapes[i].color, engine::render::Color::srgba(0, 0, 1, 0.1f));
      EXPECT_EQ(shapes[i].z, -6.0f);
    }
    EXPECT_NEAR(top - bottom, c.height, 0.3f);
    EXPECT_NEAR((top + bottom) / 2, 20.0f, 0.2f) << "centred on the player";
    EXPECT_NEAR(shapes[0].width(), 84.0f, 1e-3f);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const auto& line = shapes[capsule + static_cast<std::size_t>(i)];
      // The progress comes from the same clock the painter was given, so this ties place and alpha
      // to e without fixing how e runs over time. With the player at (10, 20) the lines stand at x
      // = -46, -18, 10, 38 and 66, and a line's centre rises from y = -15 at e = 0 to 85 at e = 1
      // while it fades out.
      const float e = clock.lines[i];
      EXPECT_NEAR(line.centre_x(), 10.0f - 56.0f + 28.0f * static_cast<float>(i), 1e-3f);
      EXPECT_NEAR(line.centre_y(), 20.0f + 100.0f * e - 50.0f + 15.0f, 1e-3f);
      EXPECT_NEAR(line.color.alpha, 1.0f - e, 1e-5f);
    }
  }
}

// The three facings are along +x, along +y and diagonally down to the left, so a mistake in sign
// or axis shows in at least one of them.
TEST(PlayerEffects, DashArcsSweepBehindThePlayer) {
  for (float angle : {0.0f, kPi / 2, -3 * kPi / 4}) {
    SCOPED_TRACE(angle);
    testing::Canvas canvas;
    paint_dash(canvas.painter, {0, 0}, -6.0f, angle, EffectClock::at(0.1f));
    const auto shapes = canvas.shapes();
    ASSERT_EQ(shapes.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      const auto& arc = shapes[k];
      EXPECT_EQ(arc.color, engine::render::Color::white());
      // Every arc lies within the quarter turn behind the facing, at its radius.
      const float mid_x = arc.centre_x(), mid_y = arc.centre_y();
      // The dot product of the arc's centre with the facing direction, negated: positive means
      // behind. At angle 0 the player faces +x, so the centre must have a negative x.
      const float behind = -(mid_x * std::cos(angle) + mid_y * std::sin(angle));
      EXPECT_GT(behind, 0.0f) << "arc " << k;
      // The largest coordinate stands in for the radius, which runs 30, 40, 50, 60, 70 from the
      // first arc to the last. The upper limit leaves 1.5 for the line's thickness. The lower one
      // is 0.7 of the radius because a point on a diagonal has coordinates of only about 0.707 of
      // its distance.
      const float reach = std::max({std::abs(arc.min_x), std::abs(arc.max_x), std::abs(arc.min_y), std::abs(arc.max_y)});
      EXPECT_LE(reach, 30.0f + 10.0f * static_cast<float>(k) + 1.5f);
      EXPECT_GE(reach, (30.0f + 10.0f * static_cast<float>(k)) * 0.7f);
    }
  }
}

// Runs the effects in a whole app with a round state and three item definitions, of which 1 and 2
// are treasures and 0 is not. Tests add players with join(), switch the phase with round() and
// tell the effects apart by their depth.
class EffectsTest : public ::testing::Test {
 protected:
  EffectsTest() {
    r_.app.insert_state(RoundState{});
    ItemDefinitions items;
    items.list = {ItemDefinition{.id = 0, .kind = ItemKind::Resource}, ItemDefinition{.id = 1, .kind = ItemKind::Treasure},
                  ItemDefinition{.id = 2, .kind = ItemKind::Treasure}};
    r_.world().insert_resource(std::move(items));
    r_.go(AppState::Connected);
  }
  engine::Entity join(uint64_t id, engine::Vec2 at, mechanics_core::player::PlayerState state, std::vector<uint32_t> items) {
    Inventory inventory;
    // One stack of a single piece for each id; the ids are not checked against the definitions, so
    // a test can hand out an unknown one.
    for (uint32_t item : items) inventory.items.push_back({item, 1});
    return r_.world().spawn(engine::Transform::from_xyz(at.x, at.y, 0), Player{id}, state,
                            mechanics_core::player::PlayerTeam{mechanics_core::team::TeamId::A}, Angle{0}, inventory);
  }
  // Queues the phase and runs one frame; the test runs another before it reads the shapes.
  void round(RoundState state) {
    r_.world().resource_mut<engine::NextState<RoundState>>()->set(state);
    r_.app.update();
  }
  // The shapes painted at one depth this frame, by the player effects.
  std::vector<testing::PaintedShape> at_depth(float z) {
    std::vector<testing::PaintedShape> out;
    for (const auto& s : testing::painted(r_.world().resource<engine::render::ShapeBuffer>())) {
      // Exact comparison works here because the depths asked for, -6 and -7, are whole numbers
      // that a float holds exactly.
      if (s.z == z) out.push_back(s);
    }
    return out;
  }
  RenderApp r_;
};

TEST_F(EffectsTest, TreasureRingsOnlyInTheHoldPhaseAndTheHoldersEffectsBehindHim) {
  using mechanics_core::player::PlayerState;
  join(1, {0, 0}, PlayerState::Dashing, {0, 1, 2});       // two treasures
  join(2, {300, 0}, PlayerState::Meditating, {7, 0});      // an id without a definition, no treasure
  join(3, {-300, 0}, PlayerState::Idle, {});
  r_.app.update();
  EXPECT_TRUE(at_depth(-7.0f).empty()) << "no rings outside the Hold phase";
  // Five dash arcs, then a rectangle, two circles and five lines for the meditation. The idle
  // player adds nothing.
  EXPECT_EQ(at_depth(-6.0f).size(), 5u + 8u) << "the dash and the meditation in front";
  round(RoundState{mechanics_core::state::round_state::Hold{}});
  r_.app.update();
  const auto behind = at_depth(-7.0f);
  // Rings drawn once per treasure would make this 8 + 5.
  ASSERT_EQ(behind.size(), 4u + 5u) << "one set of rings for two treasures, and his dash behind the sprites";
  // The reach is a ring's radius plus the half of its line that lies outside it: 40 + 1.5 = 41.5.
  // The rings come before the dash arcs in the buffer, so indices 0 to 3 are theirs.
  EXPECT_NEAR(behind[0].width() / 2, 40.0f + 1.5f, 0.3f);
  EXPECT_NEAR(behind[2].width() / 2, 70.0f + 1.0f, 0.3f);
  EXPECT_NEAR(behind[3].width() / 2, 35.0f, 0.3f);
  EXPECT_EQ(behind[0].color.green, 0.843f);
  EXPECT_EQ(at_depth(-6.0f).size(), 8u) << "the other player's meditation stays in front";
}

}  // namespace
}  // namespace game::render::player
