// The HUD plugin: its panels run only during a match with the settings closed, the pointer over a
// panel makes HudState Hovering, and the icon caches fill again whenever the definitions change.

#include <gtest/gtest.h>

#include "game/ui/hud/buffs/buffs.hpp"
#include "game/ui/hud/center/plugin.hpp"
#include "game/ui/hud/inventory/inventory.hpp"
#include "game/ui/hud/state.hpp"
#include "game/ui/hud/tests/hud_driver.hpp"

namespace game::ui::hud {
namespace {

using testing::HudDriver;

TEST(HudPlugin, PanelsShowInAMatchWithTheSettingsClosed) {
  HudDriver hud;
  hud.local_player();
  hud.run(2);
  EXPECT_FALSE(hud.item("health-bar")) << "the menu";
  hud.enter_match();
  hud.run();
  EXPECT_TRUE(hud.item("health-bar"));
  EXPECT_TRUE(hud.item("inventory-cell-1"));
  EXPECT_TRUE(hud.item("stats-button"));
  hud.open_settings();
  hud.run();
  EXPECT_FALSE(hud.item("health-bar"));
  EXPECT_FALSE(hud.item("inventory-cell-1"));
  EXPECT_FALSE(hud.item("stats-button"));
}

TEST(HudPlugin, ThePointerOverAPanelIsHovering) {
  HudDriver hud;
  hud.local_player();
  hud.enter_match();
  hud.run(2);
  auto state = [&] { return hud.world().resource<engine::State<HudState>>().get(); };
  hud.point_at("health-bar");
  hud.run(2);
  EXPECT_EQ(state(), HudState::Hovering);
  hud.point_at("inventory-cell-1");  // the inventory lets the pointer through
  hud.run(2);
  EXPECT_EQ(state(), HudState::Normal);
  hud.pointer_at(640.0f, 200.0f);
  hud.run(2);
  EXPECT_EQ(state(), HudState::Normal);
}

TEST(HudPlugin, IconCachesFillWhenTheDefinitionsArrive) {
  HudDriver hud;  // the menu was entered before any definition was read
  EXPECT_TRUE(hud.world().resource<center::SpellImageCache>().empty());
  hud.spell_definitions({HudDriver::spell(0, "Mend", "mend")});
  mechanics_core::buff::BuffDefinition might;
  might.sprite = "might";
  hud.world().insert_resource(mechanics_core::buff::BuffDefinitions{{{might}}});
  mechanics_core::item::ItemDefinition ring;
  ring.name = "Iron Ring";
  ring.image = "items/icons/iron_ring.png";
  hud.world().insert_resource(mechanics_core::item::ItemDefinitions{{{ring}}});
  hud.run();
  EXPECT_TRUE(hud.world().resource<center::SpellImageCache>().get(0));
  EXPECT_TRUE(hud.world().resource<buffs::BuffImageCache>().get(0));
  EXPECT_TRUE(hud.world().resource<inventory::ItemImageCache>().get(0));
  // One texture per picture however often the caches fill, and the picture stays loaded.
  const std::size_t registered = hud.world().resource<engine::gui::GuiTextures>().size();
  hud.world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(mechanics_core::state::AppState::Loading);
  hud.run();
  hud.enter_menu();
  EXPECT_EQ(hud.world().resource<engine::gui::GuiTextures>().size(), registered);
  for (const auto& entry : hud.world().resource<engine::gui::GuiTextures>().entries()) {
    EXPECT_TRUE(hud.world().resource<engine::asset::AssetServer>().is_loaded(entry.image.id()));
  }
}

}  // namespace
}  // namespace game::ui::hud
