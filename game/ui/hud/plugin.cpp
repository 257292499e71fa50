#include "game/ui/hud/plugin.hpp"

#include "engine/asset/asset_server.hpp"
#include "engine/render/image.hpp"
#include "game/ui/hud/attributes/attributes.hpp"
#include "game/ui/hud/buffs/buffs.hpp"
#include "game/ui/hud/chat/chat.hpp"
#include "game/ui/hud/center/plugin.hpp"
#include "game/ui/hud/hovering.hpp"
#include "game/ui/hud/inventory/inventory.hpp"
#include "game/ui/hud/learn/learn.hpp"
#include "game/ui/hud/popups/popups.hpp"
#include "game/ui/hud/settings/quick_menu.hpp"
#include "game/ui/hud/state.hpp"
#include "game/ui/hud/stats/stats.hpp"

namespace game::ui::hud {

void HudPlugin::build(engine::App& app) {
  // The panels' icons are pictures.
  if (app.world().has_resource<engine::asset::AssetServer>()) engine::render::register_image_loader(app);
  // In this order: the central HUD, the spell learning window, the attributes, buffs, stats and
  // inventory panels, the in-match quick menu, the pop-ups and the chat.
  app.add_plugins(center::CentralHudPlugin{}, learn::SpellLearnPlugin{}, attributes::AttributesPlugin{});
  app.add_plugins(buffs::BuffsPlugin{}, stats::StatsPlugin{}, inventory::InventoryPlugin{});
  app.add_plugins(settings::SettingsPlugin{}, popups::PopupsPlugin{}, chat::ChatPlugin{});
  if (!app.world().has_resource<engine::State<HudState>>()) app.insert_state(HudState::Normal);
  app.add_systems(engine::PreUpdate, engine::system(monitor_hovering).after(engine::gui::begin_gui_frame));
}

}  // namespace game::ui::hud
