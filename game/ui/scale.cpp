/*
 * Turns the window's height into the GUI's pixels per point, falling back to the reference height
 * when there is no single window.
 */
#include "game/ui/scale.hpp"

#include <algorithm>
#include <cmath>

namespace game::ui {

float gui_scale_for_height(float logical_height) {
  // Written as a negation so that NaN, which fails every comparison, is caught here too.
  if (!(logical_height > 0.0f)) return kMinGuiScale;
  // A height of 1080 gives 1.5; 500 gives about 0.69 and is raised to 0.8.
  return std::clamp(logical_height / kReferenceHeight, kMinGuiScale, kMaxGuiScale);
}

float gui_scale_for_windows(engine::Query<const engine::window::Window&> windows) {
  auto single = windows.single();
  return gui_scale_for_height(single ? single->resolution.height : kReferenceHeight);
}

void apply_gui_scale(engine::Query<const engine::window::Window&> windows, engine::ResMut<engine::gui::GuiContext> gui) {
  const float scale = gui_scale_for_windows(windows);
  if (std::abs(scale - gui.get().pixels_per_point()) > 0.01f) gui->set_pixels_per_point(scale);
}

}  // namespace game::ui
