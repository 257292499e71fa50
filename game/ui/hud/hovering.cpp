#include "game/ui/hud/hovering.hpp"

namespace game::ui::hud {

void monitor_hovering(engine::Res<engine::gui::GuiContext> gui, engine::NextState<HudState>& next) {
  if (!gui->in_frame()) return;  // no window, no GUI frame
  // The chat asks for Typing every frame its input line is open; that request stands.
  if (next.pending() == HudState::Typing) return;
  gui->make_current();
  next.set(ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) ? HudState::Hovering : HudState::Normal);
}

}  // namespace game::ui::hud
