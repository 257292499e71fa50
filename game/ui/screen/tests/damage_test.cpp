// Damage numbers (with a scripted random source) and the stamina warning.

#include "game/ui/screen/damage.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "game/ui/screen/tests/overlay_app.hpp"

namespace game::ui::screen {
namespace {

using mechanics_core::spell::MeleeCollisionEvent;
using mechanics_core::spell::SpellCollisionEvent;
using testing::OverlayApp;

// Words handed out in order (then zeros).
void script_random(OverlayApp& o, std::vector<uint32_t> words) {
  // The queue sits behind a shared_ptr because the lambda is kept in the DamageNumberRandom
  // resource after this function returns, and copies of a callable that captures the pointer go on
  // drawing from the same queue.
  auto queue = std::make_shared<std::deque<uint32_t>>(words.begin(), words.end());
  o.world().insert_resource(DamageNumberRandom{[queue] {
    // An exhausted script goes on returning 0, so a test that draws more words than it listed gets
    // the smallest offset instead of calling front() on an empty deque, which is undefined.
    if (queue->empty()) return uint32_t{0};
    const uint32_t w = queue->front();
    queue->pop_front();
    return w;
  }});
}

// Holds copies of the values, so a snapshot stays readable after later frames move, fade or
// despawn the entity.
struct Number {
  std::string text;
  float size;
  engine::render::Color colour;
  engine::Vec3 at;
  bool pixel_font;
};
// Collects damage numbers in query order, which the tests index into. The stamina warning also
// carries Text2d and FloatingText, so its marker has to be excluded or it would be taken for a
// number.
std::vector<Number> numbers(OverlayApp& o) {
  std::vector<Number> out;
  const auto& fonts = o.world().resource<UiFonts>();
  for (engine::Entity e : o.all<engine::With<engine::ui::Text2d>, engine::With<FloatingText>,
                                engine::Without<StaminaFeedbackMarker>>()) {
    const auto& font = *o.world().get<engine::ui::TextFont>(e);
    out.push_back({o.world().get<engine::ui::Text2d>(e)->text, font.font_size,
                   o.world().get<engine::ui::TextColor>(e)->color, o.world().get<engine::Transform>(e)->translation,
                   font.font.id() == fonts.pixel.id()});
  }
  return out;
}

// Each number shown takes two scripted words, x first and then y. The spell hit gets 0 and 0.5,
// the melee hit 0.5 and almost 1. Hits for zero must take no words: if the heal drew two, the
// melee hit would find the script empty and appear at x = -80 instead of -60.
TEST(DamageNumbers, SpellHitsInGreyCriticalMeleeHitsRedAndLargerNothingForZero) {
  OverlayApp o;
  // u = (w >> 8) / 2^24: 0 gives 0, 0x80000000 gives 0.5, 0xFFFFFFFF just under 1.
  script_random(o, {0x00000000u, 0x80000000u, 0x80000000u, 0xFFFFFFFFu});
  o.send(SpellCollisionEvent{7, "Fireball", {100, 200}, 0.0f, 37, {}});
  o.send(SpellCollisionEvent{8, "Mend", {100, 200}, 0.0f, 0, {}});  // heals: nothing shown
  o.send(MeleeCollisionEvent{9, {-50, 10}, 0.0f, true, 37});
  o.send(MeleeCollisionEvent{9, {-50, 10}, 0.0f, false, 0});
  o.run();
  const auto shown = numbers(o);
  // An assertion that stops the test, because the lines below index both elements. Four events
  // were sent and the two with amount 0 leave nothing behind.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "37");
  EXPECT_EQ(shown[0].size, 20.0f);
  EXPECT_FLOAT_EQ(shown[0].colour.red, 0.9f);
  EXPECT_FLOAT_EQ(shown[0].colour.green, 0.9f);
  EXPECT_TRUE(shown[0].pixel_font);
  EXPECT_EQ(shown[1].text, "37");
  EXPECT_EQ(shown[1].size, 28.0f);
  EXPECT_FLOAT_EQ(shown[1].colour.red, 1.0f);
  EXPECT_FLOAT_EQ(shown[1].colour.green, 0.2f);
  EXPECT_TRUE(shown[1].pixel_font);
  // Spawned at (x - 30 + 40 u1, y - 5 + 50 u2, 10); by the end of the frame they rose one step.
  const FloatingText& spell = *o.world().get<FloatingText>(o.all<engine::With<engine::ui::Text2d>>()[0]);
  // origin keeps the spawn point while the Transform rises, so it can be compared exactly: x = 100
  // - 30 + 0 = 70 and y = 200 - 5 + 25 = 220, with no rounding in float.
  EXPECT_EQ(spell.origin, (std::array<float, 3>{70.0f, 195.0f + 25.0f, 10.0f}));
  EXPECT_NEAR(spell.origin[0], 100 - 30 + 40 * 0.0f, 1e-4f);
  const FloatingText& melee = *o.world().get<FloatingText>(o.all<engine::With<engine::ui::Text2d>>()[1]);
  EXPECT_NEAR(melee.origin[0], -50 - 30 + 40 * 0.5f, 1e-4f);
  // The largest word shifted right by 8 is 16777215, one short of 2^24, so the y offset stops just
  // below its upper end and the number starts just under 55.
  EXPECT_NEAR(melee.origin[1], 10 - 5 + 50 * (16777215.0f / 16777216.0f), 1e-3f);
  EXPECT_EQ(melee.origin[2], 10.0f);
}

TEST(DamageNumbers, RiseFiftyUnitsFadeAndGoWithinHalfASecond) {
  OverlayApp o;
  // Two zero words put the number at the low corner of its range, (-30, -5), which is where the -5
  // in the height check below comes from.
  script_random(o, {0, 0});
  o.send(SpellCollisionEvent{7, "Fireball", {0, 0}, 0.0f, 5, {}});
  o.run();
  const engine::Entity number = o.all<engine::With<engine::ui::Text2d>>()[0];
  // Ten frames with two steps each are 20/60 of the timer. At that pace the whole timer takes 30
  // frames, the half second in the test's name.
  o.run(10);
  // Its timer advances by the rise and by the fade: two frame steps a frame.
  const float p = o.world().get<FloatingText>(number)->timer.fraction();
  EXPECT_NEAR(p, 2 * 10 / 60.0f, 0.01f);
  // The two steps run in either order: each saw the timer before or after the other's step.
  const float step = 1.0f / 60.0f;
  // One step of the timer is worth 50/60, about 0.83 units of height, and 1/60 of alpha. The
  // tolerances allow that much because p is read after both steps, while each system may have used
  // the value between them.
  EXPECT_NEAR(o.world().get<engine::Transform>(number)->translation.y, -5.0f + 50.0f * p, 50.0f * step + 0.01f);
  EXPECT_NEAR(o.world().get<engine::ui::TextColor>(number)->color.alpha, 1.0f - p, step + 0.001f);
  // 0.35 s is 21 more frames, or 31 with the ten above. That is 62 timer steps where 60 end the
  // number's life, so it is gone with one frame to spare.
  o.run_for(0.35f);
  EXPECT_FALSE(o.world().contains(number));
}

// The entity is kept besides the position and alpha so that a test can tell a replaced warning
// from one whose timer was merely reset.
struct Warning {
  engine::Entity entity;
  engine::Vec3 at;
  float alpha;
};
std::vector<Warning> warnings(OverlayApp& o) {
  std::vector<Warning> out;
  for (engine::Entity e : o.all<engine::With<StaminaFeedbackMarker>>()) {
    out.push_back({e, o.world().get<engine::Transform>(e)->translation, o.world().get<engine::ui::TextColor>(e)->color.alpha});
  }
  return out;
}

TEST(StaminaWarning, AppearsAtNineStaminaFollowsThePlayerAndFades) {
  OverlayApp o;
  mechanics_core::common::Stamina stamina;
  // 10 and 9 stand on the two sides of the limit: a dash with 10 raises nothing, the melee attack
  // with 9 below does. Using both kinds of action shows that either one can trigger the warning.
  stamina.current = 10;
  stamina.max = 100;
  const engine::Entity me = o.world().spawn(mechanics_core::network::LocalPlayer{}, stamina,
                                            engine::Transform::from_xyz(100, 50, 1));
  o.send(mechanics_core::player::DashDirection{{1, 0}});
  o.run();
  EXPECT_TRUE(warnings(o).empty()) << "10 is enough";

  o.world().get_mut<mechanics_core::common::Stamina>(me)->current = 9;
  o.send(mechanics_core::player::Melee{});
  o.run();
  auto shown = warnings(o);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(o.world().get<engine::ui::Text2d>(shown[0].entity)->text, "No stamina");
  EXPECT_EQ(o.world().get<engine::ui::TextFont>(shown[0].entity)->font_size, 25.0f);
  // The frame it appears it stands 70 left of the player; from the next frame on 60 left, rising.
  EXPECT_EQ(o.world().get<FloatingText>(shown[0].entity)->origin, (std::array<float, 3>{30.0f, 50.0f, 11.0f}));
  // Moving the player before the next frames tells following apart from rising at the origin: the
  // expected x is 300 - 60 = 240, whereas the warning appeared at x = 30.
  o.world().get_mut<engine::Transform>(me)->translation = {300, 80, 1};
  o.run(30);
  shown = warnings(o);
  ASSERT_EQ(shown.size(), 1u);
  const float p = o.world().get<FloatingText>(shown[0].entity)->timer.fraction();
  // Thirty frames are a third of a 90-frame life, so this timer moves one step a frame, unlike
  // that of the damage numbers. With p = 1/3 the warning is 10 units above the player's y, at 90,
  // and its alpha is about 0.67.
  EXPECT_NEAR(p, 30 / 90.0f, 0.02f);
  EXPECT_NEAR(shown[0].at.x, 240.0f, 1e-3f);
  EXPECT_NEAR(shown[0].at.y, 80.0f + 30.0f * p, 1e-3f);
  EXPECT_NEAR(shown[0].alpha, 1.0f - p, 1e-4f);

  // Asking again restarts it, fully opaque; one warning at a time.
  const engine::Entity first = shown[0].entity;
  // Stamina is still 9 here, so this dash is refused a second time while the first warning is a
  // third of the way through.
  o.send(mechanics_core::player::DashDirection{{0, 1}});
  o.run();
  shown = warnings(o);
  ASSERT_EQ(shown.size(), 1u);
  // A new entity takes the old one's place, so an entity handle kept from before the second
  // request no longer names the current warning.
  EXPECT_NE(shown[0].entity, first);
  EXPECT_GT(shown[0].alpha, 0.95f);
  // 1.6 s is 96 frames, more than the 90 the restarted warning lives.
  o.run_for(1.6f);
  EXPECT_TRUE(warnings(o).empty());
}

TEST(StaminaWarning, StaysPutWhenThePlayerIsGone) {
  OverlayApp o;
  mechanics_core::common::Stamina stamina;
  stamina.current = 0;
  const engine::Entity me = o.world().spawn(mechanics_core::network::LocalPlayer{}, stamina,
                                            engine::Transform::from_xyz(0, 0, 0));
  o.send(mechanics_core::player::DashDirection{{1, 0}});
  // The second frame takes the warning from the place where it appears to the one where it
  // follows, so the position remembered below is a followed one.
  o.run(2);
  ASSERT_EQ(warnings(o).size(), 1u);
  const Warning before = warnings(o)[0];
  o.world().despawn(me);
  // 120 frames are longer than the 90-frame life. The warning still being there with the same
  // alpha shows that its timer, and not just its movement, stands still without a local player.
  o.run(120);
  ASSERT_EQ(warnings(o).size(), 1u);
  EXPECT_EQ(warnings(o)[0].at, before.at);
  EXPECT_EQ(warnings(o)[0].alpha, before.alpha);
}

}  // namespace
}  // namespace game::ui::screen
