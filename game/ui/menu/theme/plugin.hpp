#pragma once
// ThemePlugin: brings the GUI into the app (its context, texture registry and frame) and installs
// the theme on each entry into the menu.

#include "engine/app/app.hpp"
#include "engine/gui/gui.hpp"

namespace game::ui::menu::theme {

struct ThemePlugin {
  engine::gui::Backend backend = engine::gui::Backend::Window;
  void build(engine::App& app);
};

}  // namespace game::ui::menu::theme
