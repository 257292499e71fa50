#pragma once
// Whether the pointer is over the GUI: each frame, right after the GUI frame starts (so that HUD
// windows drawn later in the frame, the chat's Typing among them, have the last word), the next
// HudState becomes Hovering while the pointer is over any GUI window or panel, else Normal. A
// Typing asked for by the chat in the frame before is left standing, so typing is never taken
// for hovering or for nothing.

#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/hud/state.hpp"

namespace game::ui::hud {

void monitor_hovering(engine::Res<engine::gui::GuiContext> gui, engine::NextState<HudState>& next);

}  // namespace game::ui::hud
