#include "game/ui/hud/hovering.hpp"

namespace game::ui::hud {

void monitor_hovering(engine::Res<engine::gui::GuiContext> gui, engine::NextState<HudState>& next) {
  if (!gui->in_frame()) return;  // no window, no GUI frame
  gui->make_current();
  next.set(ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) ? HudState::Hovering : HudState::Normal);
}

}  // namespace game::ui::hud
