#include "game/ui/plugin.hpp"

#include "core/state/app_state.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/render/painter.hpp"
#include "engine/ui/plugin.hpp"
#include "game/ui/hud/plugin.hpp"
#include "game/ui/killfeed/killfeed.hpp"
#include "game/ui/menu/plugin.hpp"
#include "game/ui/scale.hpp"
#include "game/ui/screen/plugin.hpp"

namespace game::ui {

void cleanup_game_ui(engine::Commands commands,
                     engine::Query<engine::Entity, engine::Or<engine::With<screen::Hud>, engine::With<screen::NameTag>,
                                                               engine::With<screen::FloatingText>,
                                                               engine::With<screen::AnnouncementContainer>,
                                                               engine::With<screen::RespawnTimerMarker>>>
                         overlays) {
  for (engine::Entity entity : overlays) commands.entity(entity).despawn_recursive();
}

void UiPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  // The vector-shape painter with the client's base shape settings: white, lines 0.1 world units
  // thick with round ends, filled shapes, no rotation or offset.
  if (!app.is_plugin_added<engine::render::ShapePlugin>()) {
    engine::render::ShapeConfig base;
    base.color = engine::render::Color::white();
    base.thickness = 0.1f;
    base.hollow = false;
    base.cap = engine::render::Cap::Round;
    app.add_plugins(engine::render::ShapePlugin{base});
  }
  app.add_plugins(hud::HudPlugin{}, menu::MenuPlugin{gui_backend});
  // The retained overlays' layer (texts that name no font use the GUI's sans font), then the
  // kill feed on it.
  app.add_plugins(engine::ui::OverlayPlugin{"fonts/gui-sans.ttf"}, killfeed::KillfeedPlugin{});
  engine::gui::register_font_asset(app);
  if (!app.world().has_resource<UiFonts>()) {
    const auto& server = app.world().resource<engine::asset::AssetServer>();
    UiFonts fonts{server.load<engine::gui::FontAsset>("fonts/main.ttf"),
                  server.load<engine::gui::FontAsset>("fonts/main.ttf"),
                  server.load<engine::gui::FontAsset>("fonts/pixel.ttf")};
    app.insert_resource(std::move(fonts));
  }
  app.init_resource<screen::UiRoundTime>();
  app.init_resource<screen::UiRespawnTime>();
  app.add_plugins(screen::ScreenPlugin{});
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup_game_ui);
  app.add_systems(engine::on_enter(AppState::Menu), cleanup_game_ui);
  // The GUI's scale follows the window's height from the first frame on.
  app.add_systems(engine::PreUpdate, engine::system(apply_gui_scale).before(engine::gui::begin_gui_frame));
}

}  // namespace game::ui
