// The inventory panel: the four cells from the inventory's entries (the treasure and unknown items
// left out, used-up entries kept in place), icons or initials, the quantity badge from 2, the cell
// numbers, and a panel that lets the pointer through.

#include <gtest/gtest.h>

#include "game/ui/hud/inventory/inventory.hpp"
#include "game/ui/hud/tests/hud_driver.hpp"

namespace game::ui::hud::inventory {
namespace {

using engine::gui::Color32;
using mechanics_core::common::Inventory;
using mechanics_core::common::InventorySlot;
using mechanics_core::item::ItemKind;
using testing::HudDriver;
using P = themes::tovrin::ThemePalette;

// Drives the inventory panel through real frames and checks it both as data and as drawn shapes.
// The fixture installs five item definitions, spawns a local player and enters a match, then
// hold() swaps in an inventory and lets the panel catch up. After that a test reads the cell list
// in InventoryUI, or looks up a cell's rectangle and searches it for vertices of a known colour.
// Each definition's id equals its place in the list; id 0 is the treasure and id 3 has no name,
// which the skipping and initials cases rely on.
mechanics_core::item::ItemDefinition item(uint32_t id, std::string name, ItemKind kind = ItemKind::Consumable) {
  mechanics_core::item::ItemDefinition d;
  d.id = id;
  d.name = std::move(name);
  d.description = "Something useful.";
  d.image = "items/icons/health_potion.png";
  d.kind = kind;
  return d;
}

struct InventoryPanel : ::testing::Test {
  HudDriver hud;
  engine::Entity me;
  InventoryPanel() {
    hud.world().insert_resource(mechanics_core::item::ItemDefinitions{
        {{item(0, "Sunstone", ItemKind::Treasure), item(1, "Potion"), item(2, "Antidote"), item(3, ""), item(4, "Ring")}}});
    me = hud.local_player();
    hud.enter_match();
  }
  // Replaces the whole inventory, so nothing from an earlier case is left over. The player must
  // carry an Inventory component, which local_player() gives him.
  void hold(std::vector<InventorySlot> items) {
    *hud.world().get_mut<Inventory>(me) = Inventory{std::move(items), 0};
    hud.run(2);
  }
  // Refers to the live resource, so its contents change with the next hold().
  const std::vector<Cell>& cells() { return hud.world().resource<InventoryUI>().slots; }
};

TEST_F(InventoryPanel, CellsFollowTheEntries) {
  using S = InventorySlot;
  struct Case {
    const char* what;
    std::vector<S> items;
    std::vector<Cell> cells;
  };
  const Cell none = std::nullopt;
  // Each slot is an item id and a quantity. In the second case id 0 is the treasure and takes no
  // cell, so item 1 with quantity 2 lands in the first cell. In the third, item 2 has quantity 0
  // and leaves the second cell blank, while item 4 stays in the third.
  const Case cases[] = {
      {"empty", {}, {none, none, none, none}},
      {"a leading treasure moves the rest up", {S{0, 1}, S{1, 2}, S{2, 1}}, {std::pair{1u, 2u}, std::pair{2u, 1u}, none, none}},
      {"a used-up entry keeps its place", {S{1, 3}, S{2, 0}, S{4, 1}}, {std::pair{1u, 3u}, none, std::pair{4u, 1u}, none}},
      {"unknown items are skipped", {S{9, 1}, S{4, 1}}, {std::pair{4u, 1u}, none, none, none}},
      {"only four cells", {S{1, 1}, S{2, 1}, S{3, 1}, S{4, 1}, S{1, 5}}, {std::pair{1u, 1u}, std::pair{2u, 1u}, std::pair{3u, 1u}, std::pair{4u, 1u}}},
  };
  for (const Case& c : cases) {
    hold(c.items);
    EXPECT_EQ(cells(), c.cells) << c.what;
  }
}

TEST_F(InventoryPanel, FourNumberedCellsInTwoRows) {
  hold({});
  auto one = hud.item("inventory-cell-1"), two = hud.item("inventory-cell-2"), three = hud.item("inventory-cell-3");
  ASSERT_TRUE(one && two && three && hud.item("inventory-cell-4"));
  // For a 1280 by 720 window this is 640 + 220 + 12 = 872 across and 720 - 140 + 12 = 592 down.
  EXPECT_FLOAT_EQ(one->min.x, 1280.0f / 2.0f + 220.0f + 12.0f);
  EXPECT_FLOAT_EQ(one->min.y, 720.0f - 140.0f + 12.0f);
  EXPECT_FLOAT_EQ(two->min.x - one->max.x, kGap);
  EXPECT_FLOAT_EQ(three->min.y - one->max.y, kGap);
  EXPECT_FLOAT_EQ(three->min.x, one->min.x);
  // A narrow window keeps the panel inside it.
  hud.resize(800.0f, 720.0f);
  hud.run(2);
  EXPECT_LE(hud.item("inventory-cell-4")->max.x, 800.0f);
}

TEST_F(InventoryPanel, QuantityBadgeFromTwoAndInitialsWithoutIcons) {
  // The badge is found by its colour alone, so this must stay equal to the colour the panel paints
  // it with.
  const Color32 badge = P::shadow_black.gamma_multiply(0.9f);
  hold({InventorySlot{1, 1}, InventorySlot{2, 2}});
  EXPECT_TRUE(hud.vertices_in(badge, *hud.item("inventory-cell-1")).empty()) << "one of a kind: no badge";
  EXPECT_FALSE(hud.vertices_in(badge, *hud.item("inventory-cell-2")).empty());
  // With icons the cell draws a texture; without any, the name's first letter ("?" for no name).
  EXPECT_TRUE(hud.textures_drawn().contains(*hud.world().resource<ItemImageCache>().get(1)));
  // Emptying the cache forces the fallback to letters. The second cell then holds item 3, whose
  // empty name must give the question mark.
  hud.world().resource_mut<ItemImageCache>()->textures.clear();
  hold({InventorySlot{1, 1}, InventorySlot{3, 1}});
  auto cell = *hud.item("inventory-cell-2");
  // Trims the cell's edges, so that only something drawn in its middle counts as the initial.
  engine::gui::ItemRect middle{ImVec2(cell.min.x + 12.0f, cell.min.y + 8.0f), ImVec2(cell.max.x - 12.0f, cell.max.y - 16.0f)};
  EXPECT_FALSE(hud.vertices_in(P::beige, middle).empty()) << "the initial";
}

TEST_F(InventoryPanel, ThePointerPassesThroughButTheTooltipShows) {
  hold({InventorySlot{1, 2}});
  hud.point_at("inventory-cell-1");
  hud.run(2);
  // ImGui::GetIO() reads whichever context is current, so this GUI's context has to be selected
  // first.
  hud.gui().make_current();
  EXPECT_FALSE(ImGui::GetIO().WantCaptureMouse) << "a melee swing still works over the panel";
  // Searches the whole frame, because the tooltip need not lie inside the cell.
  EXPECT_FALSE(hud.vertices_with(P::gold).empty()) << "the tooltip's name";
}

}  // namespace
}  // namespace game::ui::hud::inventory
