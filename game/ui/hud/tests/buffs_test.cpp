// The active buffs row: applied buffs only, in pickup order, with the pie of their elapsed share,
// the tooltip's time left, and the row's place.

#include <gtest/gtest.h>

#include <cmath>

#include "game/ui/hud/buffs/buffs.hpp"
#include "game/ui/hud/tests/hud_driver.hpp"

namespace game::ui::hud::buffs {
namespace {

using engine::gui::Color32;
using mechanics_core::buff::ActiveBuff;
using mechanics_core::buff::ActiveBuffs;
using testing::HudDriver;

// The tests find the pie by looking for vertices of exactly this colour, so it has to equal the
// one the row draws with.
constexpr Color32 kPie = Color32::rgba_premultiplied(0, 0, 0, 160);

// The name is copied from sprite before sprite is moved from; the other order would leave the name
// unspecified.
mechanics_core::buff::BuffDefinition definition(uint32_t id, std::string sprite) {
  mechanics_core::buff::BuffDefinition d;
  d.id = id;
  d.name = sprite;
  d.sprite = std::move(sprite);
  d.duration = 20.0f;
  return d;
}

// The default duration equals the 20 s of the definitions above. Both times must be convertible to
// a Duration, as the results are dereferenced at once.
ActiveBuff active(uint32_t id, float elapsed, bool applied = true, float duration = 20.0f) {
  ActiveBuff b;
  b.def_id = id;
  b.duration_timer = engine::Timer(*engine::Duration::try_from_secs_f64(duration), engine::TimerMode::Once);
  b.duration_timer.set_elapsed(*engine::Duration::try_from_secs_f64(elapsed));
  b.applied = applied;
  return b;
}

struct Buffs : ::testing::Test {
  HudDriver hud;
  engine::Entity me;
  Buffs() {
    hud.world().insert_resource(mechanics_core::buff::BuffDefinitions{
        {{definition(0, "swiftness"), definition(1, "might"), definition(2, "arcane_focus"), definition(3, "renewal")}}});
    me = hud.local_player();
    hud.enter_match();
  }
  // Hands the player a whole new list, so a later call in the same test replaces the earlier
  // buffs.
  void carry(std::vector<ActiveBuff> buffs) {
    hud.world().insert(me, ActiveBuffs{std::move(buffs)});
    hud.run(2);
  }
};

TEST_F(Buffs, AppliedBuffsShowInPickupOrder) {
  // The ids run 2, 0, 1, so a row sorted by id would put buff 1 before buff 2 and fail.
  carry({active(2, 1.0f), active(0, 1.0f, false), active(1, 1.0f)});
  auto first = hud.item("buff-2"), second = hud.item("buff-1");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(hud.item("buff-0")) << "not applied yet";
  EXPECT_LT(first->min.x, second->min.x);
  EXPECT_FLOAT_EQ(first->max.x - first->min.x, kCell);
  // The row is centred by its full width and not by the number of icons: two icons still start at
  // its left edge.
  EXPECT_FLOAT_EQ(first->min.x, (1280.0f - kRowWidth) / 2.0f);
  EXPECT_FLOAT_EQ(first->min.y, 720.0f - kRowFromBottom - kCell);
  EXPECT_FLOAT_EQ(second->min.x - first->max.x, 8.0f + 2.0f) << "the item spacing and two points";
  // The row's left edge follows the window.
  hud.resize(1600.0f, 720.0f);
  hud.run();
  // 320 points more of screen width move the edge by half of that, 160.
  EXPECT_FLOAT_EQ(hud.item("buff-2")->min.x, (1600.0f - kRowWidth) / 2.0f);
}

TEST_F(Buffs, ThePieCoversTheElapsedShareClockwiseFromTwelve) {
  carry({active(0, 5.0f)});  // a quarter of 20 s
  const ImVec2 centre = hud.item("buff-0")->center();
  auto pie = hud.vertices_with(kPie);
  ASSERT_FALSE(pie.empty());
  // 5 of 20 s is a quarter turn, the upper right quadrant. Screen y grows downwards, so "above the
  // centre" is a smaller y; one point of slack allows for the shape's edge.
  for (const auto& v : pie) {
    EXPECT_GE(v.pos.x, centre.x - 1.0f) << "twelve to three o'clock";
    EXPECT_LE(v.pos.y, centre.y + 1.0f);
  }
  struct Case {
    float elapsed;
    const char* what;
  };
  // Shares of 0.01 / 20 = 0.0005 and 19.99 / 20 = 0.9995 lie so near the two ends that no pie is
  // drawn at either.
  for (const Case& c : {Case{0.01f, "0.05 %"}, Case{19.99f, "99.95 %"}}) {
    carry({active(0, c.elapsed)});
    EXPECT_TRUE(hud.vertices_with(kPie).empty()) << c.what;
  }
}

TEST_F(Buffs, TheTooltipTellsTheTimeLeftWithOneDecimal) {
  carry({active(3, 16.0f)});
  hud.point_at("buff-3");
  hud.run(2);
  // The time left is drawn in peru, the name in gold.
  EXPECT_FALSE(hud.vertices_with(themes::tovrin::ThemePalette::peru).empty());
  EXPECT_EQ(one_decimal(20.0f - 16.0f), "4.0");
  // Underscores survive in a buff's key; only the case changes.
  EXPECT_EQ(buff_text_key("Arcane_Focus"), "buff-arcane_focus");
}

TEST_F(Buffs, NothingWithoutAppliedBuffsOrWithTheSettingsOpen) {
  carry({active(0, 1.0f, false)});
  EXPECT_FALSE(hud.item("buff-0"));
  carry({active(0, 1.0f)});
  EXPECT_TRUE(hud.item("buff-0"));
  // The buff is still carried and applied here, so its absence comes from the open settings alone.
  hud.open_settings();
  hud.run();
  EXPECT_FALSE(hud.item("buff-0"));
}

}  // namespace
}  // namespace game::ui::hud::buffs
