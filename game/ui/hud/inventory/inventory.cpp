/*
 * Shows the local player's items in a two-by-two panel near the bottom of the screen.
 * load_item_images turns the item definitions into textures ahead of time. During a match
 * update_inventory rebuilds the four cells from the replicated inventory, and render_inventory
 * draws them through draw_slot, looking names and icons up again by item id. InventoryUI therefore
 * holds just ids and quantities, and the definitions and the image cache can be reloaded without
 * touching it.
 */
#include "game/ui/hud/inventory/inventory.hpp"

#include <fmt/format.h>

#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"
#include "engine/render/image.hpp"
#include "game/ui/hud/conditions.hpp"

namespace game::ui::hud::inventory {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::hud::inventory"};
using P = themes::tovrin::ThemePalette;
constexpr float kTooltipWidth = 260.0f;

// The first character of a name (a whole UTF-8 sequence), "?" for an empty one.
std::string initial(std::string_view name) {
  // Bytes of the form 10xxxxxx continue a character, so they are taken along with the first: "É",
  // stored as C3 89, gives length 2. Cutting at one byte would hand the painter broken UTF-8.
  if (name.empty()) return "?";
  std::size_t length = 1;
  while (length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) ++length;
  return std::string(name.substr(0, length));
}

}  // namespace

void load_item_images(engine::ResMut<engine::gui::GuiTextures> textures, engine::Res<engine::asset::AssetServer> server,
                      engine::Res<mechanics_core::item::ItemDefinitions> definitions,
                      engine::ResMut<ItemImageCache> cache_ref) {
  ItemImageCache& cache = cache_ref.get_mut();
  // Cleared first, so ids missing from a reloaded definition list don't keep their old icon. If an
  // id occurs twice, the later definition's image stays.
  cache.textures.clear();
  for (const auto& definition : definitions->list) {
    cache.textures[definition.id] = textures->add_image(server->load<engine::render::Image>(definition.image));
  }
  logger.info("Loaded {} item images", definitions->list.size());
}

void update_inventory(
    engine::ResMut<InventoryUI> ui_ref,
    engine::Query<const mechanics_core::common::Inventory&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::Res<mechanics_core::item::ItemDefinitions> definitions) {
  auto player = players.single();
  // Without exactly one local player the cells keep their last contents.
  if (!player) return;
  InventoryUI& ui = ui_ref.get_mut();
  // The cells are rebuilt from nothing each time, so an item that has gone leaves no trace. Four
  // matches the two rows of two in render_inventory.
  ui.slots.assign(4, std::nullopt);
  std::size_t cell = 0;
  for (const auto& entry : player->items) {
    if (cell >= 4) break;
    const auto* definition = definitions->at(entry.item_id);
    // Unknown items and treasure are passed over without using up a cell, so later items move
    // forward.
    if (!definition || definition->kind == mechanics_core::item::ItemKind::Treasure) continue;
    // An entry with quantity 0 does use up its cell, which stays empty, so the items after it hold
    // their places. For example treasure, a potion x2, a scroll x0 and a bomb x1 give potion,
    // empty, bomb, empty.
    if (entry.quantity != 0) ui.slots[cell] = std::pair{entry.item_id, entry.quantity};
    ++cell;
  }
}

void draw_slot(const engine::gui::GuiContext& gui, const Cell& cell, uint32_t number, const ItemImageCache& cache,
               const mechanics_core::item::ItemDefinitions& definitions) {
  // The empty item reserves the cell in the layout; everything else is painted over its rectangle.
  // It is named before the visibility check, so a clipped cell has its name too.
  ImGui::Dummy(ImVec2(kCell, kCell));
  engine::gui::name_last_item(fmt::format("inventory-cell-{}", number));
  if (!ImGui::IsItemVisible()) return;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(min, max, P::panel_fill.packed(), 3.0f);
  paint_inside_outline(painter, min, max, 3.0f, 1.5f, P::gold.linear_multiply(0.4f));

  // Both an empty cell and an id without a definition end up as null and are drawn as a bare cell
  // with its number.
  const auto* definition = cell ? definitions.at(cell->first) : nullptr;
  if (definition) {
    const uint32_t quantity = cell->second;
    auto icon = cache.get(definition->id);
    // Without a texture for the item, the first character of its name stands in for the icon.
    if (!cache.empty() && icon) {
      painter->AddImage(*icon, ImVec2(min.x + 3.0f, min.y + 3.0f), ImVec2(max.x - 3.0f, max.y - 3.0f));
    } else {
      engine::gui::paint_text_centered(gui, painter, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f),
                                       initial(definition->name), font(18.0f), P::beige);
    }
    if (quantity > 1) {
      // The quantity's backdrop is 14 by 12 points around a centre 7 points in from the corner:
      // with max at (50, 50) it runs from (36, 37) to (50, 49), and the digits end at (47, 47).
      const ImVec2 centre(max.x - 7.0f, max.y - 7.0f);
      painter->AddRectFilled(ImVec2(centre.x - 7.0f, centre.y - 6.0f), ImVec2(centre.x + 7.0f, centre.y + 6.0f),
                             P::shadow_black.gamma_multiply(0.9f).packed(), 2.0f);
      paint_text_right_bottom(gui, painter, ImVec2(max.x - 3.0f, max.y - 3.0f), fmt::format("{}", quantity), 11.0f,
                              P::beige);
    }
    // The panel takes no pointer input, so the pointer over the cell is looked at directly.
    if (ImGui::IsMouseHoveringRect(min, max)) {
      begin_tooltip();
      engine::gui::label(gui, definition->name, font(14.0f), P::gold);
      wrapped_label(gui, definition->description, 12.0f, P::beige, kTooltipWidth);
      if (quantity > 1) engine::gui::label(gui, fmt::format("Quantity: {}", quantity), font(12.0f), P::beige);
      end_tooltip();
    }
  }
  // The cell's number is painted last, so it lies over the icon, and it appears on empty cells as
  // well.
  painter->AddRectFilled(ImVec2(min.x, max.y - 14.0f), ImVec2(min.x + 14.0f, max.y),
                         P::shadow_black.gamma_multiply(0.8f).packed(), 2.0f);
  engine::gui::paint_text_centered(gui, painter, ImVec2(min.x + 7.0f, max.y - 7.0f), fmt::format("{}", number), font(11.0f),
                                   P::beige);
}

void render_inventory(
    engine::Res<engine::gui::GuiContext> gui_ref,
    engine::Query<const mechanics_core::common::Inventory&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::Res<InventoryUI> ui, engine::Res<ItemImageCache> cache,
    engine::Res<mechanics_core::item::ItemDefinitions> definitions) {
  if (players.is_empty()) return;
  const engine::gui::GuiContext& gui = gui_ref.get();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const FrameStyle frame{P::shadow_black.gamma_multiply(0.9f), Stroke{2.0f, P::gold.linear_multiply(0.5f)}, 8.0f, 12.0f,
                         Shadow{0.0f, 8.0f, 8.0f, 0.0f, Color32::rgba_premultiplied(0, 0, 0, 120)}};
  // Placed from the middle of the bottom edge: on a 1920 by 1080 screen the panel is put at (1180,
  // 940).
  begin_area("inventory_panel", ImVec2(screen.x / 2.0f + 220.0f, screen.y - 140.0f), ImVec2(0, 0), frame,
             AreaOptions{.interactable = false, .constrain = true, .content = std::nullopt});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGap, kGap));
  for (std::size_t row = 0; row < 2; ++row) {
    for (std::size_t column = 0; column < 2; ++column) {
      // Cells count row by row, so the second row holds indices 2 and 3, shown as 3 and 4. A slot
      // list shorter than four leaves the remaining places undrawn.
      const std::size_t index = 2 * row + column;
      if (index >= ui->slots.size()) continue;
      if (column > 0) ImGui::SameLine();
      draw_slot(gui, ui->slots[index], static_cast<uint32_t>(index + 1), *cache, *definitions);
    }
  }
  ImGui::PopStyleVar();
  end_area();
}

void InventoryPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<InventoryUI>();
  app.init_resource<ItemImageCache>();
  app.init_resource<mechanics_core::item::ItemDefinitions>();
  app.add_systems(engine::on_enter(AppState::Menu), load_item_images);
  // Entering the menu is not enough on its own: definitions that change afterwards need their
  // icons loaded again, whatever state the app is in.
  app.add_systems(engine::Update, engine::system(load_item_images)
                                      .run_if(engine::resource_changed<mechanics_core::item::ItemDefinitions>()));
  // The update needs no GUI and runs without an open frame; the drawing does not. Both pause while
  // the settings screen is open, and the cells are rebuilt once it closes.
  app.add_systems(engine::Update, engine::group(update_inventory,
                                                engine::system(render_inventory).run_if(engine::gui::gui_frame_open))
                                      .run_if(in_match())
                                      .run_if(settings_closed()));
}

}  // namespace game::ui::hud::inventory
