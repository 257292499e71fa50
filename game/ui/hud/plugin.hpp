#pragma once
// HudPlugin: the panels the client draws with the GUI during a match, and HudState.
//
// It adds, in this order, the central HUD (bars, spell slots, team panel), the spell learning
// window, the attributes, buffs, stats and inventory panels, the in-match quick menu, the pop-ups
// and the chat; registers HudState (Normal) once; and runs monitor_hovering every frame right
// after the GUI frame starts. Every panel but the chat runs while AppState is Connected and
// MenuState is not Settings (hud::in_match(), hud::settings_closed()); the chat only needs the
// match. A panel is one plugin in its own folder (game/ui/hud/<panel>), drawn by its systems every
// frame from resources and the local player's components; its icons load on entering the menu and
// whenever their definitions change. Shared pieces are in game/ui/hud/widgets.hpp.

#include "engine/app/app.hpp"

namespace game::ui::hud {

struct HudPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud
