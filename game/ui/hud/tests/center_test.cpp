// The central HUD through the headless GUI: its derived colours, key labels, the bars' fill, the
// spell bar's slots from the spellbook and the icons, cooldown shade, sweep and seconds, tints,
// and the tooltip.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/image.hpp"
#include "game/settings/settings.hpp"
#include "game/ui/hud/buffs/buffs.hpp"
#include "game/ui/hud/center/plugin.hpp"
#include "game/ui/hud/tests/hud_driver.hpp"

namespace game::ui::hud::center {
namespace {

using engine::gui::Color32;
using mechanics_core::common::Spell;
using mechanics_core::common::Spellbook;
using testing::HudDriver;
using P = ThemePalette;
using C = CentralHudColours;

// The expected bytes are written out, so a change in the palette, a factor or the rounding shows
// up here. In the last two rows the alphas 64 and 102 are 0.25 and 0.4 of 255, rounded, but red
// falls only from 140 to 113 between them, because linear_multiply scales in linear light and not
// on the stored bytes.
TEST(CentralHudColours, DerivedFromThePalette) {
  struct Case {
    const char* use;
    Color32 got, expected;
  };
  // Each bar's three tones come from one base colour. Their alphas are the same for the four bars:
  // 77 for outline and highlight, 204 for the fill.
  const BarColours health = bar_colours(C::health), mana = bar_colours(C::mana), stamina = bar_colours(C::stamina),
                   mate = bar_colours(P::forest_green);
  const Case cases[] = {
      {"panel fill", C::panel_fill(), Color32::rgba_premultiplied(18, 11, 7, 216)},
      {"panel outline", C::panel_outline(), Color32::rgba_premultiplied(155, 128, 38, 128)},
      {"key badge", C::key_badge(), Color32::rgba_premultiplied(16, 10, 6, 192)},
      {"empty slot outline", C::empty_slot_outline(), Color32::rgba_premultiplied(102, 83, 21, 51)},
      {"empty key label", C::empty_key_label(), Color32::rgba_premultiplied(195, 195, 175, 153)},
      {"cooldown shade", C::cooldown_shade(), Color32::rgba_premultiplied(0, 41, 85, 180)},
      {"health outline", health.outline, Color32::rgba_premultiplied(116, 25, 25, 77)},
      {"health fill", health.fill, Color32::rgba_premultiplied(181, 44, 44, 204)},
      {"health highlight", health.highlight, Color32::rgba_premultiplied(65, 17, 17, 77)},
      {"mana outline", mana.outline, Color32::rgba_premultiplied(19, 55, 116, 77)},
      {"mana fill", mana.fill, Color32::rgba_premultiplied(35, 90, 181, 204)},
      {"mana highlight", mana.highlight, Color32::rgba_premultiplied(13, 33, 65, 77)},
      {"stamina outline", stamina.outline, Color32::rgba_premultiplied(119, 75, 33, 77)},
      {"stamina fill", stamina.fill, Color32::rgba_premultiplied(186, 120, 56, 204)},
      {"stamina highlight", stamina.highlight, Color32::rgba_premultiplied(67, 44, 21, 77)},
      {"mate outline", mate.outline, Color32::rgba_premultiplied(15, 79, 15, 77)},
      {"mate fill", mate.fill, Color32::rgba_premultiplied(30, 125, 30, 204)},
      {"mate highlight", mate.highlight, Color32::rgba_premultiplied(11, 45, 11, 77)},
      {"team panel fill", P::shadow_black.gamma_multiply(0.85f), Color32::rgba_premultiplied(17, 10, 7, 204)},
      {"team panel outline", P::gold.linear_multiply(0.25f), Color32::rgba_premultiplied(113, 92, 25, 64)},
      {"inventory cell outline", P::gold.linear_multiply(0.4f), Color32::rgba_premultiplied(140, 115, 33, 102)},
  };
  // EXPECT and not ASSERT, so that one run names all the colours that are off.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.use;
}

TEST(FormatKeybind, ShortLabelsOfKeyNames) {
  // Names without a label of their own are cut to four characters, not bytes: "ÁÉÍÓÚ" is ten bytes
  // in UTF-8 and keeps four letters, eight bytes. "Space" stays whole at five letters while
  // "space" is cut, so the match is case-sensitive. The modifier and mouse labels are not cut.
  const std::pair<const char*, const char*> cases[] = {
      {"Q", "Q"},          {"7", "7"},           {"Space", "Space"},       {"AltLeft", "L-ALT"},
      {"AltRight", "R-ALT"}, {"ShiftLeft", "L-SHIFT"}, {"ShiftRight", "R-SHIFT"}, {"ControlLeft", "L-CTRL"},
      {"ControlRight", "R-CTRL"}, {"MouseLeft", "Mouse1"}, {"MouseRight", "Mouse2"}, {"MouseMiddle", "Mouse3"},
      {"Escape", "Esca"},  {"F1", "F1"},         {"Tab", "Tab"},           {"Enter", "Ente"},
      {"space", "spac"},   {"Ñ", "Ñ"},           {"ÁÉÍÓÚ", "ÁÉÍÓ"},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(format_keybind(name), label) << name;
}

TEST(SpellKeyLabels, FromTheBindingsWithTheirFallbacks) {
  // A null pointer stands for no settings at all and gives the four fallbacks.
  EXPECT_EQ(spell_key_labels(nullptr), (std::array<std::string, 4>{"Q", "E", "C", "X"}));
  settings::Settings s = settings::Settings::defaults();
  s.keybindings.keyboard["spell_1"] = "Escape";
  s.keybindings.keyboard["spell_2"] = "F1";
  s.keybindings.keyboard.erase("spell_3");
  s.keybindings.keyboard["spell_4"] = "MouseMiddle";
  // The fallback works key by key: only the erased third binding returns to "C", and the others
  // still go through the shortening of key names.
  EXPECT_EQ(spell_key_labels(&s), (std::array<std::string, 4>{"Esca", "F1", "C", "Mouse3"}));
}

TEST(SpellTextKey, LowerCaseWithDashes) {
  EXPECT_EQ(spell_text_key("Fireball"), "spell-fireball");
  EXPECT_EQ(spell_text_key("Ice Lance"), "spell-ice-lance");
}

// A match with the game's five spell icons loaded and a local player.
struct CentralHud : ::testing::Test {
  HudDriver hud;
  engine::Entity me;
  CentralHud() {
    // Spell 0 is the one the cost and cooldown tests lean on, with 20 mana and 4 s. The
    // definitions are in place before the match starts, and the frames run afterwards let the
    // icons reach the cache.
    hud.spell_definitions({HudDriver::spell(0, "Fireball", "fireball", 20, 4.0f), HudDriver::spell(1, "Frostbolt", "frostbolt"),
                           HudDriver::spell(2, "Mend", "mend"), HudDriver::spell(3, "Shadowbind", "shadowbind"),
                           HudDriver::spell(4, "Starfall", "starfall")});
    me = hud.local_player();
    hud.enter_match();
    hud.run(2);
  }
  // Replaces the whole spellbook, so nothing of an earlier call in the same test remains. The
  // selection is a place in this list, not a spell id, and may point past its end.
  void learn(std::vector<Spell> spells, uint64_t selected = 0) {
    *hud.world().get_mut<Spellbook>(me) = Spellbook{std::move(spells), selected};
    hud.run(2);
  }
  static Spell spell(uint32_t id, float cooldown = 0.0f, float elapsed = 0.0f) {
    Spell s{id, 1, engine::Timer(*engine::Duration::try_from_secs_f64(cooldown), engine::TimerMode::Once), false};
    // Without elapsed time the timer stays unstarted and the flag off, a ready spell. Any positive
    // time both ticks the timer and sets the flag, since the bar wants both before it calls a
    // spell cooling.
    if (elapsed > 0.0f) {
      s.cd.tick(*engine::Duration::try_from_secs_f64(elapsed));
      s.incd = true;
    }
    return s;
  }
  // Dereferences the lookup, so the slot must have been drawn in the last frame; tests for a
  // missing slot ask hud.item instead.
  engine::gui::ItemRect slot(int k) { return *hud.item("spell-slot-" + std::to_string(k)); }
  const SpellBar& bar() { return hud.world().resource<SpellBar>(); }
  void set_mana(uint32_t current) {
    hud.world().get_mut<mechanics_core::common::Mana>(me)->current = current;
    hud.run();
  }
};

TEST_F(CentralHud, BarsFillTheirShareOfTheirWidth) {
  hud.world().get_mut<mechanics_core::common::Health>(me)->current = 30;  // of 100
  hud.world().get_mut<mechanics_core::common::Stamina>(me)->current = 50;
  hud.run();
  auto health = hud.item("health-bar");
  ASSERT_TRUE(health.has_value());
  EXPECT_FLOAT_EQ(health->max.x - health->min.x, 360.0f);
  EXPECT_FLOAT_EQ(health->max.y - health->min.y, 18.0f);
  // Starts left of the screen, so a bar without any fill fails the comparison below instead of
  // passing by accident.
  float right = -1.0f;
  for (const auto& v : hud.vertices_in(bar_colours(C::health).fill, *health)) right = std::max(right, v.pos.x);
  // 30 of 100 fills 0.3 * 360 = 108 points from the left edge.
  EXPECT_NEAR(right, health->min.x + 0.3f * 360.0f, 1.0f);
  // The mana bar is full.
  auto mana = *hud.item("mana-bar");
  float mana_right = -1.0f;
  for (const auto& v : hud.vertices_in(bar_colours(C::mana).fill, mana)) mana_right = std::max(mana_right, v.pos.x);
  EXPECT_NEAR(mana_right, mana.max.x, 1.0f);
  // The stamina gauge fills from its bottom up to its middle.
  auto gauge = *hud.item("stamina-gauge");
  // Both start at impossible values for the same reason as above. Since y grows downwards, the
  // fill's top is its smallest y.
  float top = 1e9f, bottom = -1.0f;
  for (const auto& v : hud.vertices_in(bar_colours(C::stamina).fill, gauge)) {
    top = std::min(top, v.pos.y);
    bottom = std::max(bottom, v.pos.y);
  }
  // Half the stamina fills 17.5 points up from the bottom, half of a gauge 35 points high.
  EXPECT_NEAR(top, gauge.max.y - 17.5f, 1.0f);
  EXPECT_NEAR(bottom, gauge.max.y, 1.0f);

  // Empty pools: nothing filled, and the label reads 0/0.
  mechanics_core::common::Health none;
  *hud.world().get_mut<mechanics_core::common::Health>(me) = none;
  // A default Health has a maximum of 0, so the share cannot be had by plain division; the bar
  // must take it as empty.
  hud.run();
  EXPECT_TRUE(hud.vertices_with(bar_colours(C::health).fill).empty());
  EXPECT_EQ(pool_label(none), "0/0");
}

TEST_F(CentralHud, BeforeTheIconsAreCachedFourEmptySlotsShow) {
  // With no textures the bar resource gets no slots although two spells are learnt, and drawing
  // pads the row to four empty ones.
  hud.world().resource_mut<SpellImageCache>()->textures.clear();
  learn({spell(0), spell(1)});
  EXPECT_TRUE(bar().slots.empty());
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(hud.item("spell-slot-" + std::to_string(k))) << k;
    EXPECT_FALSE(hud.vertices_in(C::empty_slot_outline(), slot(k)).empty()) << k;
  }
}

TEST_F(CentralHud, SixSpellsShowTheFirstFourAndNoEmptySlot) {
  // Spells 0 and 5 share an icon: the count of slots follows the spells, not the distinct
  // pictures.
  hud.spell_definitions({HudDriver::spell(0, "A", "fireball"), HudDriver::spell(1, "B", "frostbolt"),
                         HudDriver::spell(2, "C", "mend"), HudDriver::spell(3, "D", "shadowbind"),
                         HudDriver::spell(4, "E", "starfall"), HudDriver::spell(5, "F", "fireball")});
  learn({spell(0), spell(1), spell(2), spell(3), spell(4), spell(5)}, 7);
  // The resource keeps all six; the limit of four applies when the bar is drawn, so slot 4 has no
  // item.
  EXPECT_EQ(bar().slots.size(), 6u);
  EXPECT_FALSE(hud.item("spell-slot-4"));
  EXPECT_TRUE(hud.vertices_with(C::empty_slot_outline()).empty());
  EXPECT_TRUE(hud.vertices_with(P::gold).empty()) << "selected index 7 highlights no slot";
  // The counterpart to the check above: a selection within the row does draw gold, and in its own
  // slot alone. Without it, the absence of gold for index 7 would prove little.
  learn({spell(0), spell(1)}, 1);
  EXPECT_FALSE(hud.vertices_in(P::gold, slot(1)).empty());
  EXPECT_TRUE(hud.vertices_in(P::gold, slot(0)).empty());
}

TEST_F(CentralHud, TheSpellBarFollowsTheSpellbook) {
  // No icon for spell 1: the spells after it move left, the selection still counts spellbook places.
  hud.world().resource_mut<SpellImageCache>()->textures.erase(1);
  learn({spell(0), spell(1), spell(2)}, 2);
  ASSERT_EQ(bar().slots.size(), 2u);
  // The spellbook's places 0, 1, 2 become slots for spells 0 and 2, so slot 1 holds spell 2. The
  // selected value remains 2, its place in the spellbook; comparing it with a slot's index would
  // highlight the wrong one.
  EXPECT_EQ(bar().slots[1].definition.id, 2u);
  EXPECT_EQ(bar().selected, 2u);
  // A timer that has not started is ready even with its flag set.
  Spell flagged = spell(0, 4.0f);
  flagged.incd = true;
  learn({flagged});
  EXPECT_FALSE(bar().slots[0].is_on_cooldown);
  // Cooling: the time left of the timer, out of its own duration.
  learn({spell(0, 3.0f, 1.0f)});
  EXPECT_TRUE(bar().slots[0].is_on_cooldown);
  // 3 s less the 1 s gone leaves 2. The frames run by learn do not advance the spell's timer, so
  // the value can be compared closely. The 3 s comes from the timer and not from the definition's
  // 4 s.
  EXPECT_FLOAT_EQ(bar().slots[0].cooldown_remaining, 2.0f);
  EXPECT_FLOAT_EQ(bar().slots[0].cooldown_duration, 3.0f);
}

TEST_F(CentralHud, ALaterDefinitionOfAnIdGivesTheIcon) {
  // These replace definitions whose icons were already cached at the start of the match, so the
  // test also shows that the cache is renewed when they change.
  hud.spell_definitions({HudDriver::spell(0, "A", "fireball"), HudDriver::spell(0, "B", "mend")});
  hud.run();
  const auto& textures = hud.world().resource<engine::gui::GuiTextures>();
  const auto& server = hud.world().resource<engine::asset::AssetServer>();
  // Loading the same path again is expected to give the same asset id, which is how the test finds
  // the texture already registered for the icon.
  auto mend = textures.get(server.load<engine::render::Image>("spells/mend/icon.png").id());
  // Must hold first: with no texture found, the comparison below could pass on two empty results.
  ASSERT_TRUE(mend.has_value());
  EXPECT_EQ(hud.world().resource<SpellImageCache>().get(0), mend);
}

// The cooldown's look at a share f still to run of a 4 s timer.
struct Sweep {
  std::vector<ImDrawVert> wedge, shade, seconds;
};

TEST_F(CentralHud, ACoolingSlotIsShadedSweptAndCountsDown) {
  // Learns spell 0 with the given time gone out of 4 s, then sorts the frame's vertices by colour.
  // The wedge is looked for in the whole frame because it can reach beyond the slot.
  auto look = [&](float elapsed) {
    learn({spell(0, 4.0f, elapsed)});
    Sweep s;
    s.wedge = hud.vertices_with(C::cooldown_sweep);
    s.shade = hud.vertices_in(C::cooldown_shade(), slot(0));
    // White inside the slot can only mean the number here: a cooling icon is drawn in the cooling
    // tint, whereas a ready one is white too.
    s.seconds = hud.vertices_in(Color32::rgb(255, 255, 255), slot(0));
    return s;
  };
  const auto r = slot(0);
  const ImVec2 centre = r.center();
  // Half the side of a 48 point slot times the square root of two, about 33.9: the sweep's circle
  // passes through the slot's corners.
  const float radius = 48.0f * 0.5f * 1.414f;

  // Half left: the wedge covers the right half, from twelve to six o'clock, with "2".
  Sweep half = look(2.0f);
  // The loop below would pass on an empty list, so the wedge has to exist first.
  ASSERT_FALSE(half.wedge.empty());
  for (const auto& v : half.wedge) EXPECT_GE(v.pos.x, centre.x - 1.0f);
  bool reaches_six = false;
  // The right half alone would also be satisfied by a quarter turn. A vertex on the vertical axis,
  // a full radius below the centre, proves that the wedge goes all the way round to six o'clock.
  for (const auto& v : half.wedge) reaches_six = reaches_six || (std::abs(v.pos.x - centre.x) < 1.0f && v.pos.y > centre.y + radius - 1.0f);
  EXPECT_TRUE(reaches_six);
  EXPECT_FALSE(half.shade.empty());
  EXPECT_FALSE(half.seconds.empty());

  // Just started: fully shaded, no wedge beyond the slot, no number.
  Sweep full = look(0.001f);
  // 3.999 of 4 s are left, a share of almost 1.
  EXPECT_FALSE(full.shade.empty());
  // Holds with no wedge as well as with one kept inside the slot. A wedge with the full radius
  // would end about 10 points below the slot's edge, 33.9 against 24.
  for (const auto& v : full.wedge) EXPECT_LE(v.pos.y, r.max.y + 0.5f);
  EXPECT_TRUE(full.seconds.empty());

  // Half a second left: the sweep goes on, the number is gone.
  Sweep last = look(3.5f);
  // 0.5 of 4 s is a share of 0.125, enough for a wedge although the seconds are no longer written.
  EXPECT_FALSE(last.wedge.empty());
  EXPECT_TRUE(last.seconds.empty());
}

TEST_F(CentralHud, TheSweepDividesByTheCooldownAtTheSpellsLevel) {
  // The definition's cooldown is 4 s; at its level the timer runs 2 s, half of it gone.
  learn({spell(0, 2.0f, 1.0f)});
  const ImVec2 centre = slot(0).center();
  const float radius = 48.0f * 0.5f * 1.414f;
  bool reaches_six = false;
  for (const auto& v : hud.vertices_with(C::cooldown_sweep)) {
    // 1 of 2 s left is half a turn, ending at six o'clock. Divided by the definition's 4 s it
    // would be a quarter turn ending at three, with no vertex down here.
    reaches_six = reaches_six || (std::abs(v.pos.x - centre.x) < 1.0f && v.pos.y > centre.y + radius - 1.0f);
  }
  EXPECT_TRUE(reaches_six) << "half of the running cooldown is left, not a quarter of the base one";
}

TEST_F(CentralHud, IconTintsTellCoolingFromShortOfMana) {
  learn({spell(0)});  // Fireball costs 20
  // White is the untinted icon: the pool starts with enough mana for the cost.
  EXPECT_FALSE(hud.vertices_in(Color32::rgb(255, 255, 255), slot(0)).empty());
  set_mana(10);
  EXPECT_FALSE(hud.vertices_in(C::low_mana_tint, slot(0)).empty());
  // The mana is still at 10, below the cost of 20, so both reasons for a tint hold at once and the
  // test sees which one is taken.
  learn({spell(0, 4.0f, 1.0f)});
  EXPECT_FALSE(hud.vertices_in(C::cooling_tint, slot(0)).empty());
  EXPECT_TRUE(hud.vertices_in(C::low_mana_tint, slot(0)).empty()) << "cooling wins over short of mana";
}

TEST_F(CentralHud, TheTooltipTellsWhetherTheSpellIsReady) {
  learn({spell(0)});
  // The slot is looked up by name, so it has to be on screen already; learn has run the frames for
  // that.
  hud.point_at("spell-slot-0");
  hud.run(2);
  EXPECT_FALSE(hud.vertices_with(P::forest_green).empty()) << "ready to cast";
  // The pointer stays where it is, so the open tooltip must change its line from the new mana
  // alone.
  set_mana(0);
  hud.run();
  EXPECT_FALSE(hud.vertices_with(P::dark_red).empty()) << "not enough mana";
  // The mana is still 0 afterwards. The red going away with the pointer shows that it belonged to
  // the tooltip and not to another part of the HUD.
  hud.pointer_away();
  hud.run();
  EXPECT_TRUE(hud.vertices_with(P::dark_red).empty());
}

TEST_F(CentralHud, OnlyOneLocalPlayerHasAHud) {
  EXPECT_TRUE(hud.item("health-bar"));
  // A second local player makes the choice ambiguous, and the HUD shows nothing rather than one of
  // the two.
  engine::Entity other = hud.local_player();
  hud.run(2);
  EXPECT_FALSE(hud.item("health-bar"));
  // Removing both at once leaves no local player, the other count that is not exactly one.
  hud.world().despawn(other);
  hud.world().despawn(me);
  hud.run(2);
  EXPECT_FALSE(hud.item("health-bar"));
}

}  // namespace
}  // namespace game::ui::hud::center
