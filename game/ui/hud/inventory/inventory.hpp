#pragma once
// The inventory panel: right of the central HUD at the bottom of the screen, four cells of the
// local player's inventory in a 2 x 2 grid (cells 1 and 2 above, 3 and 4 below), each with the
// item's icon (or the first letter of its name), a quantity badge from 2 on, its number, and a
// tooltip with the item's name, description and quantity. It only shows: items are used with the
// item keys, and the pointer over it still reaches the game (a melee swing works through it).
//
// The cells follow the inventory's entries in order, skipping items without a definition and the
// treasure (which never takes a cell); an entry used up (quantity 0) keeps its cell, empty.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/common/inventory.hpp"
#include "core/item/definition.hpp"
#include "core/network/local_player.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/hud/widgets.hpp"

namespace game::ui::hud::inventory {

// A cell: empty, or an item id with its quantity.
using Cell = std::optional<std::pair<uint32_t, uint32_t>>;

struct InventoryUI {
  std::vector<Cell> slots;
};

struct ItemImageCache : IconCache {};

inline constexpr float kCell = 48.0f;
inline constexpr float kGap = 4.0f;

// On entering the menu, and when the definitions change: every item's image as a GUI texture.
void load_item_images(engine::ResMut<engine::gui::GuiTextures> textures, engine::Res<engine::asset::AssetServer> server,
                      engine::Res<mechanics_core::item::ItemDefinitions> definitions,
                      engine::ResMut<ItemImageCache> cache);

// Each frame: the four cells from the local player's inventory.
void update_inventory(
    engine::ResMut<InventoryUI> ui,
    engine::Query<const mechanics_core::common::Inventory&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::Res<mechanics_core::item::ItemDefinitions> definitions);

// Each frame: the panel ("inventory-cell-<n>" for tests).
void render_inventory(
    engine::Res<engine::gui::GuiContext> gui,
    engine::Query<const mechanics_core::common::Inventory&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::Res<InventoryUI> ui, engine::Res<ItemImageCache> cache,
    engine::Res<mechanics_core::item::ItemDefinitions> definitions);

// One cell with its number (1 to 4).
void draw_slot(const engine::gui::GuiContext& gui, const Cell& cell, uint32_t number, const ItemImageCache& cache,
               const mechanics_core::item::ItemDefinitions& definitions);

struct InventoryPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud::inventory
