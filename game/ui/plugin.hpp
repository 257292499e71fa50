#pragma once
// UiPlugin: the root of the client's user interface. It adds the HUD and the menus, creates the
// UI fonts and the two HUD clocks, scales the GUI with the window's height (game/ui/scale.hpp),
// and removes the match's overlay entities whenever the client leaves a match (on entering
// Disconnecting and on entering Menu).

#include "engine/app/app.hpp"
#include "engine/asset/handle.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/font_asset.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/screen/screen.hpp"

namespace game::ui {

// Resource: the fonts of the retained overlays.
struct UiFonts {
  engine::asset::Handle<engine::gui::FontAsset> main;
  engine::asset::Handle<engine::gui::FontAsset> title;  // the same file as main
  engine::asset::Handle<engine::gui::FontAsset> pixel;
};

// Despawns every overlay entity of a match, with its children.
void cleanup_game_ui(engine::Commands commands,
                     engine::Query<engine::Entity, engine::Or<engine::With<screen::Hud>, engine::With<screen::NameTag>,
                                                               engine::With<screen::FloatingText>,
                                                               engine::With<screen::AnnouncementContainer>,
                                                               engine::With<screen::RespawnTimerMarker>>>
                         overlays);

struct UiPlugin {
  engine::gui::Backend gui_backend = engine::gui::Backend::Window;
  void build(engine::App& app);
};

}  // namespace game::ui
