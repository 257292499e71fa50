#pragma once
// The GUI's scale: GUI points are laid out for a window 720 pixels high, and the pixels per point
// follow the window's height from the first frame on: the primary window's logical height over
// 720, kept between 0.8 and 2.5 (1.0 without exactly one window). The HUD at 1366 x 768 is so
// 1280 x 720 points, and a window of 1920 x 1080 shows it half as large again.

#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "engine/window/window.hpp"

namespace game::ui {

inline constexpr float kReferenceHeight = 720.0f;
inline constexpr float kMinGuiScale = 0.8f;
inline constexpr float kMaxGuiScale = 2.5f;

// The scale for a window's logical height (NaN or no height gives the smallest scale).
float gui_scale_for_height(float logical_height);

// The scale of the windows there are: the single window's, else the reference height's (1.0).
float gui_scale_for_windows(engine::Query<const engine::window::Window&> windows);

// Each frame before the GUI frame starts: sets the GUI's pixels per point to the windows' scale
// when it differs by more than 0.01 (a new scale rebuilds the fonts, so small jitters are kept).
void apply_gui_scale(engine::Query<const engine::window::Window&> windows, engine::ResMut<engine::gui::GuiContext> gui);

}  // namespace game::ui
