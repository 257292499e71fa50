// Slows (who is slowed, renewals, the streaks and the ice block) and the range preview.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/network/local_player.hpp"
#include "engine/log/log.hpp"
#include "game/render/spell/spell.hpp"
#include "game/render/tests/render_app.hpp"
#include "game/render/tests/shapes.hpp"

namespace game::render::spell {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using mechanics_core::common::Angle;
using mechanics_core::spell::EffectKind;
using mechanics_core::spell::SpellCollisionEvent;
using engine::log::Level;
namespace effect_kind = mechanics_core::spell::effect_kind;
namespace stat = mechanics_core::common::stat;
constexpr float kPi = std::numbers::pi_v<float>;

// Wraps an amount in the one combination that counts as a slow: a debuff on speed.
EffectKind slowing(uint32_t amount) { return effect_kind::Debuff{mechanics_core::common::Stat{stat::Speed{amount}}}; }

// Each rejected case differs from a slow in one respect: another stat, a buff in place of a
// debuff, or plain damage. They give no value at all, which is not the same as a slow of 0. The
// dots are one for every full 20, at most five: 79 gives 3, and 200 gives 5 where the division
// alone would give 10.
TEST(SlowEffects, WhatCountsAsASlowAndItsDots) {
  EXPECT_EQ(slow_amount(slowing(30)), 30u);
  EXPECT_EQ(slow_amount(effect_kind::Debuff{mechanics_core::common::Stat{stat::Evasion{30}}}), std::nullopt);
  EXPECT_EQ(slow_amount(effect_kind::Buff{mechanics_core::common::Stat{stat::Speed{30}}}), std::nullopt);
  EXPECT_EQ(slow_amount(effect_kind::Damage{30}), std::nullopt);
  const std::pair<uint32_t, uint32_t> dots[] = {{0, 0}, {19, 0}, {20, 1}, {30, 1}, {79, 3}, {200, 5}};
  for (auto [amount, n] : dots) EXPECT_EQ(slow_dots(amount), n) << amount;
}

TEST(SlowEffects, OrdinarySlowsAreStreaksAndDotsFadingOverTheirLastThirtyPercent) {
  struct Case {
    float progress;
    uint32_t amount;
    float alpha;      // of the streaks
    float dot_radius;
  };
  // The streaks hold an alpha of 0.6 until progress 0.7 and then fall evenly to the end: at 0.85
  // half of the last 0.3 is left, so 0.3. The dots shrink from the very start, with a radius of 3
  // × (1 − progress): 0.9 at 0.7 and 0.45 at 0.85. The last case has no dots, so its radius is not
  // compared.
  const Case cases[] = {{0.0f, 30, 0.6f, 3.0f}, {0.7f, 79, 0.6f, 0.9f}, {0.85f, 30, 0.3f, 0.45f}, {0.5f, 0, 0.6f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    testing::Canvas canvas;
    paint_slow_streaks(canvas.painter, {100, 200}, 1.25f, c.progress, c.amount);
    const auto shapes = canvas.shapes();
    const uint32_t dots = slow_dots(c.amount);
    // Stops here on a wrong count, because the dots are found by position after the first 60
    // shapes.
    ASSERT_EQ(shapes.size(), 60u + dots) << "six streaks of ten segments, then the dots";
    for (std::size_t i = 0; i < 60; ++i) {
      EXPECT_NEAR(shapes[i].color.alpha, c.alpha, 1e-5f);
      EXPECT_EQ(shapes[i].z, -1.0f);
      // Every segment lies between the rings of 30 and 55 around the slowed one, sagging up to 20.
      const float dx = shapes[i].centre_x() - 100, dy = shapes[i].centre_y() - 200;
      // The outer bound is the ring of 55 plus the sag of 20. The inner one leaves 10 units of
      // room inside the ring of 30, as a sagging segment can come nearer to the centre.
      EXPECT_LT(std::hypot(dx, dy), 75.0f);
      EXPECT_GT(std::hypot(dx, dy), 20.0f);
    }
    // The dots circle at a distance that grows by 10 units a second and starts again every 20: at
    // 1.25 s it is 12.5 + 35 = 47.5.
    const float orbit = std::fmod(12.5f, 20.0f) + 35.0f;
    for (std::size_t k = 0; k < dots; ++k) {
      const auto& dot = shapes[60 + k];
      EXPECT_NEAR(std::hypot(dot.centre_x() - 100, dot.centre_y() - 200), orbit, 0.05f);
      EXPECT_NEAR(dot.width() / 2, c.dot_radius, 0.05f);
      // Dots fade in step with the streaks but from 0.4 in place of 0.6, so the streak's alpha is
      // scaled: 0.3 becomes 0.2.
      EXPECT_NEAR(dot.color.alpha, c.alpha / 0.6f * 0.4f, 1e-5f);
    }
  }
}

TEST(SlowEffects, AStrongSlowIsAnIceBlock) {
  testing::Canvas canvas;
  paint_ice_block(canvas.painter, {0, 0}, 0.0f);
  paint_ice_block(canvas.painter, {500, 0}, 0.0f);  // a second one in the same frame
  const auto shapes = canvas.shapes();
  // One block is 82 shapes in a fixed order: the body at 0, the spikes at 1 to 8, twelve
  // snowflakes of six at 9 to 80, and the outline at 81. The second block therefore begins at 82.
  // The indices below depend on that order.
  ASSERT_EQ(shapes.size(), 2u * (1 + 8 + 12 * 6 + 1));
  const auto& block = shapes[0];
  EXPECT_NEAR(block.width(), 60.0f, 1e-3f);
  EXPECT_NEAR(block.height(), 80.0f, 1e-3f);
  EXPECT_NEAR(block.color.alpha, 0.3f, 1e-6f);
  // Spike k reaches 55 + 5 sin k along its direction at t = 0.
  for (int k = 0; k < 8; ++k) {
    const auto& spike = shapes[1 + k];
    const float theta = static_cast<float>(k) * kPi / 4;
    const float tip = 55.0f + 5.0f * std::sin(static_cast<float>(k));
    // A spike is seen only as its bounding box, so its reach is the largest coordinate in any
    // direction. This works because the block stands at the origin.
    const float reach = std::max({std::abs(spike.min_x), std::abs(spike.max_x), std::abs(spike.min_y), std::abs(spike.max_y)});
    // For a slanted spike the box shows only the larger component of the tip. Spike 1 has its tip
    // at about 59.21 and points along 45°, so its box reaches about 41.87.
    EXPECT_NEAR(reach, std::max(std::abs(tip * std::cos(theta)), std::abs(tip * std::sin(theta))), 1e-3f) << k;
  }
  // The outline: 65 × 85 plus its thickness of 2.
  const auto& outline = shapes[81];
  EXPECT_NEAR(outline.width(), 67.0f, 1e-3f);
  EXPECT_NEAR(outline.height(), 87.0f, 1e-3f);
  // The snowflakes take the thickness in force: the painter's base one for the first block, the
  // outline's 2 for the second.
  EXPECT_LT(shapes[9].width(), 4.5f);
  EXPECT_GT(shapes[82 + 9].width(), 5.5f);
}

// Hits are sent as collision events and read back from the list of slows after a frame. Positions
// are chosen around the 50 units within which a hit finds its target.
class SlowTest : public ::testing::Test {
 protected:
  SlowTest() { r_.go(AppState::Connected); }
  void hit(engine::Vec2 at, EffectKind kind) { r_.world().send_event(SpellCollisionEvent{1, "Frostbolt", at, 0.0f, 5, kind}); }
  const std::vector<SlowEffect>& slows() { return r_.world().resource<SlowEffects>().effects; }
  float now() { return r_.world().resource<engine::Time<>>().elapsed_secs(); }
  RenderApp r_;  // frames of 0.1 s
};

TEST_F(SlowTest, ASlowingHitSlowsTheNearestPlayerFirstAndIsRenewedByLaterHits) {
  // She is 20 from the first hit and the wolf only 10, yet she is the one slowed: a player in
  // reach goes before a nearer monster. The third hit is 60 from her, out of reach, and so falls
  // to the wolf. Four hits make two slows.
  const engine::Entity ana = r_.world().spawn(engine::Transform::from_xyz(0, 0, 0), mechanics_core::player::Player{1});
  const engine::Entity wolf = r_.world().spawn(engine::Transform::from_xyz(30, 0, 0), mechanics_core::monster::Monster{2});
  hit({20, 0}, slowing(30));                  // within 50 of both: the player
  hit({200, 0}, slowing(30));                 // near nobody
  hit({60, 0}, slowing(40));                  // 60 from her, 30 from the wolf
  hit({0, 49.9f}, effect_kind::Damage{10});   // not a slow
  r_.app.update();
  ASSERT_EQ(slows().size(), 2u);
  EXPECT_EQ(slows()[0].entity, ana);
  EXPECT_EQ(slows()[0].amount, 30u);
  // Exact equality holds because the start is the clock's reading in the very frame that took the
  // hit.
  EXPECT_EQ(slows()[0].started_at, now());
  EXPECT_EQ(slows()[1].entity, wolf);
  // 2 s later a weaker hit renews her slow and keeps its strength.
  r_.app.update(20);
  hit({0, 0}, slowing(10));
  r_.app.update();
  ASSERT_EQ(slows().size(), 2u);
  // The larger of the old and new amounts is kept, 30 against 10, while the start moves to the new
  // hit. A weak hit can therefore prolong a strong slow but not soften it.
  EXPECT_EQ(slows()[0].amount, 30u);
  EXPECT_EQ(slows()[0].started_at, now());
  // A strong one turns it into the ice block from the next frame on; the wolf, gone, is no longer
  // drawn, and his slow ends 3 s after it began.
  r_.world().despawn(wolf);
  hit({0, 0}, slowing(90));
  r_.app.update();
  EXPECT_EQ(slows()[0].amount, 90u);
  r_.app.update();
  std::size_t ice = 0;
  // Adds 1 for each shape at depth -1, the depth at which slows are drawn. Exactly 82 means one
  // ice block and nothing else, so her streaks are gone and the wolf adds nothing.
  for (const auto& s : testing::painted(r_.world().resource<engine::render::ShapeBuffer>())) ice += s.z == -1.0f;
  EXPECT_EQ(ice, 82u);
  // Gone 3 s after the last hit.
  r_.app.update(28);
  EXPECT_EQ(slows().size(), 1u);
  r_.app.update(2);
  EXPECT_TRUE(slows().empty());
}

// Sets up the local player with a bar of two spells: one with a cast of 1 s and a range of 300,
// and one without cast time and a range of 200. A preview needs both halves, the held action and a
// charging spell, so each has a helper and tests can leave one out.
class RangePreviewTest : public ::testing::Test {
 protected:
  RangePreviewTest() {
    ui::hud::center::SpellBar bar;
    bar.slots.push_back({nullptr, mechanics_core::spell::SpellDefinition{.range = 300, .cast_time = 1.0f, .radius = 20}});
    bar.slots.push_back({nullptr, mechanics_core::spell::SpellDefinition{.range = 200, .cast_time = 0.0f, .radius = 10}});
    // The bar is put in place before connecting, so it is there from the first frame of the match.
    r_.world().insert_resource(std::move(bar));
    r_.go(AppState::Connected);
    input::PlayerActionState actions;
    me_ = r_.world().spawn(engine::Transform::from_xyz(100, 100, 0), mechanics_core::player::Player{7}, Angle{kPi / 2}, actions,
                           mechanics_core::network::LocalPlayer{});
  }
  void hold(bool down) {
    // Changes the input component directly. A press lasts until the release, so one call covers
    // any number of frames.
    auto actions = r_.world().get_mut<input::PlayerActionState>(me_);
    if (down) {
      actions->press(input::mapping::PlayerAction::ability());
    } else {
      actions->release(input::mapping::PlayerAction::ability());
    }
  }
  engine::Entity charge() {
    // The caster carries both the player's id and his entity. The id matches Player 7 of the
    // fixture, which is what makes the spell count as his own.
    return r_.world().spawn(mechanics_core::spell::SpellCaster{7, me_}, mechanics_core::spell::SpellState::Charging);
  }
  const std::vector<engine::render::WorldLines::Line>& lines() { return r_.world().resource<engine::render::WorldLines>().lines; }
  // Measures in the plane and leaves depth out. It gives 0 when there are no lines, so a missing
  // preview fails a length check as well.
  float longest() {
    float length = 0;
    for (const auto& l : lines()) length = std::max(length, std::hypot(l.end.x - l.start.x, l.end.y - l.start.y));
    return length;
  }
  RenderApp r_;  // frames of 0.1 s
  engine::Entity me_;
};

TEST(RangePreview, TheBandGrowsWithTheChargeAndNeverPastTheRange) {
  struct Case {
    float held, cast_time, length;
  };
  // The length is the range times the share of the cast already held, capped at the whole: 0.5 s
  // of 1 s gives 150, and 4 s gives 300, not 1200. A cast time of zero, below zero or NaN counts
  // as finished and gives the full range.
  const Case cases[] = {{0.0f, 1.0f, 0.0f},   {0.5f, 1.0f, 150.0f}, {1.0f, 1.0f, 300.0f}, {4.0f, 1.0f, 300.0f},
                        {0.0f, 0.0f, 300.0f}, {2.0f, 0.0f, 300.0f}, {0.0f, -1.0f, 300.0f}, {0.0f, std::nanf(""), 300.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.held << " s of " << c.cast_time);
    const auto lines = range_lines({0, 0}, 0.0f, c.held, 300.0f, c.cast_time, 20.0f);
    ASSERT_EQ(lines.size(), 31u);
    for (auto [from, to] : lines) {
      // Dividing 0 held by a cast time of 0 would give NaN, which would spread into every
      // coordinate; the ends must be finite in those cases too.
      EXPECT_TRUE(std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) && std::isfinite(to.y));
      EXPECT_NEAR(to.x - from.x, c.length, 1e-3f);
      EXPECT_NEAR(to.y - from.y, 0.0f, 1e-3f);
    }
    // The starts lie on the half circle of the spell's radius that faces the aim, 32 units ahead.
    EXPECT_NEAR(lines[0].first.x, 32.0f, 1e-3f);
    EXPECT_NEAR(lines[0].first.y, -20.0f, 1e-3f);
    EXPECT_NEAR(lines[15].first.x, 52.0f, 1e-3f);
    EXPECT_NEAR(lines[30].first.y, 20.0f, 1e-3f);
  }
}

TEST_F(RangePreviewTest, DrawnOnlyWhileTheAbilityIsHeldWithAnOwnSpellCharging) {
  hold(true);
  r_.app.update();
  EXPECT_TRUE(lines().empty()) << "no spell charging";
  const engine::Entity spell = charge();
  r_.app.update();
  ASSERT_EQ(lines().size(), 31u);
  EXPECT_EQ(lines()[0].color, engine::render::Color::srgba(0.5f, 0.5f, 0.5f, 0.1f));
  EXPECT_EQ(lines()[0].start.z, 0.0f);
  // Half of the 1 s cast gives half of the range of 300. Ten more frames pass the full second, and
  // the length stops at 300.
  r_.app.update(4);  // held 0.5 s of the 1 s cast
  EXPECT_NEAR(longest(), 150.0f, 0.01f);
  EXPECT_NEAR(lines()[15].start.y, 100.0f + 32.0f + 20.0f, 1e-3f) << "aiming up";
  r_.app.update(10);
  EXPECT_NEAR(longest(), 300.0f, 0.01f);
  // Another player's charging spell does not count.
  r_.world().get_mut<mechanics_core::spell::SpellCaster>(spell)->id = 8;
  r_.app.update();
  EXPECT_TRUE(lines().empty());
  // The spell is made his own again before the button is released, so that letting go is the only
  // reason left for the lines to vanish.
  r_.world().get_mut<mechanics_core::spell::SpellCaster>(spell)->id = 7;
  hold(false);
  r_.app.update();
  EXPECT_TRUE(lines().empty()) << "let go";
}

TEST_F(RangePreviewTest, ASpellWithoutCastTimeShowsItsFullRangeAtOnce) {
  // Selects the second slot, counted from 0. Its range of 200 differs from the first slot's 300,
  // so the length also shows that the selection was followed.
  r_.world().resource_mut<ui::hud::center::SpellBar>()->selected = 1;
  charge();
  hold(true);
  r_.app.update();
  ASSERT_EQ(lines().size(), 31u);
  // The full length must be there in the first held frame, with no growing phase.
  EXPECT_NEAR(longest(), 200.0f, 0.01f);
  for (const auto& l : lines()) EXPECT_TRUE(std::isfinite(l.end.x) && std::isfinite(l.end.y));
}

TEST_F(RangePreviewTest, ASelectionPastTheSpellBarWarnsAndDrawsNothing) {
  // The slots are 0 and 1, so 2 is the first index past the end. The number given as max in the
  // message is the count of slots, not the last valid index.
  r_.world().resource_mut<ui::hud::center::SpellBar>()->selected = 2;
  charge();
  hold(true);
  engine::log::CaptureSink log;
  r_.app.update(2);
  EXPECT_TRUE(lines().empty());
  // The warning comes once for each frame in which the preview is asked for: two frames, two
  // messages.
  EXPECT_EQ(log.count(Level::Warn, "Invalid spell selection index: 2 (max: 2)"), 2u);
}

}  // namespace
}  // namespace game::render::spell
