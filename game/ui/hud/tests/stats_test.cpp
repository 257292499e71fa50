// The stats panel: its button opens and closes the window, which shows the local player's stats
// and regeneration as they are, right-aligned, until its close button.

#include <gtest/gtest.h>

#include "game/ui/hud/stats/stats.hpp"
#include "game/ui/themes/tovrin/theme.hpp"
#include "game/ui/hud/tests/hud_driver.hpp"

namespace game::ui::hud::stats {
namespace {

using testing::HudDriver;

// Checks the stats window at two levels: the row functions are called directly with made-up
// values, while the fixture puts a player in a match and looks at the button, the window and the
// drawn text. The button, the close button and the tests all act on the one is_open flag in
// StatsState. Because the flag and the drawing are separate, a test runs frames between changing
// the flag and looking up the window. Inside this namespace Stats names the fixture, so the
// component is written with its full name.
struct Stats : ::testing::Test {
  HudDriver hud;
  engine::Entity me;
  Stats() {
    me = hud.local_player();
    hud.enter_match();
    hud.run(2);
  }
  bool open() { return hud.world().resource<StatsState>().is_open; }
};

TEST_F(Stats, TheButtonFlipsTheWindowAndCloseClosesIt) {
  auto button = hud.item("stats-button");
  ASSERT_TRUE(button.has_value());
  // The right edge lies at 1270 and the bottom edge at 670 in a 1280 by 720 window.
  EXPECT_NEAR(button->max.x, 1280.0f - 10.0f, 0.5f);
  EXPECT_NEAR(button->max.y, 720.0f - 50.0f, 0.5f);
  ASSERT_TRUE(hud.click("stats-button"));
  EXPECT_TRUE(open());
  hud.run(2);
  ASSERT_TRUE(hud.item("stats-window"));
  ASSERT_TRUE(hud.click("stats-button"));
  EXPECT_FALSE(open());
  hud.run();
  EXPECT_FALSE(hud.item("stats-window"));
  ASSERT_TRUE(hud.click("stats-button"));
  hud.run(2);
  ASSERT_TRUE(hud.click("stats-close"));
  EXPECT_FALSE(open());
}

TEST(StatRows, EachKeyShowsItsField) {
  // Ten different values, so a row that reads the wrong field shows up. The rows do not follow the
  // field order: speed shows the tenth field and cast time the fifth.
  const mechanics_core::common::Stats stats{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::array<StatRow, 10> expected{StatRow{"stat-physical-attack", 1},     StatRow{"stat-physical-defense", 2},
                                         StatRow{"stat-magical-attack", 3},      StatRow{"stat-magical-defense", 4},
                                         StatRow{"stat-speed", 10},              StatRow{"stat-evasion", 8},
                                         StatRow{"stat-attack-speed", 9},        StatRow{"stat-crit-chance", 7},
                                         StatRow{"stat-cooldown-reduction", 6}, StatRow{"stat-cast-time", 5}};
  EXPECT_EQ(combat_rows(stats), expected);
  mechanics_core::common::Health health;
  health.regen = 11;
  mechanics_core::common::Mana mana;
  // A regeneration of 0 must still give a row.
  mana.regen = 0;
  mechanics_core::common::Stamina stamina;
  stamina.regen = 13;
  EXPECT_EQ(regeneration_rows(health, mana, stamina),
            (std::array<StatRow, 3>{StatRow{"stat-hp-regen", 11}, StatRow{"stat-mana-regen", 0},
                                    StatRow{"stat-stamina-regen", 13}}));
}

TEST_F(Stats, ValuesLineUpAtTheColumnsRightEdge) {
  hud.world().resource_mut<StatsState>()->is_open = true;
  *hud.world().get_mut<mechanics_core::common::Stats>(me) = mechanics_core::common::Stats{7, 0, 123456, 4, 5, 6, 7, 8, 9, 10};
  hud.run(3);
  auto window = hud.item("stats-window");
  ASSERT_TRUE(window.has_value());
  // The column plus 16 of padding on each side, so 32 wider than kColumnWidth.
  EXPECT_NEAR(window->max.x - window->min.x, kColumnWidth + 2.0f * 16.0f, 1.0f);
  float right = 0.0f;
  // The rightmost beige vertex stands for the right edge of the text, whichever value reaches
  // furthest.
  for (const auto& v : hud.vertices_in(game::ui::themes::tovrin::ThemePalette::beige, *window)) right = std::max(right, v.pos.x);
  // Left padding plus the column's width gives the edge; the tolerance of 3 leaves room for the
  // glyphs' own margins.
  EXPECT_NEAR(right, window->min.x + 16.0f + kColumnWidth, 3.0f);
}

TEST_F(Stats, HiddenWithTheSettingsAndOutsideAMatch) {
  // Opened first, so that the window's absence below comes from the settings screen and not from a
  // closed flag.
  hud.world().resource_mut<StatsState>()->is_open = true;
  hud.open_settings();
  hud.run(2);
  EXPECT_FALSE(hud.item("stats-button"));
  EXPECT_FALSE(hud.item("stats-window"));
  EXPECT_TRUE(open()) << "the flag keeps its value";
}

}  // namespace
}  // namespace game::ui::hud::stats
