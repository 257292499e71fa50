#pragma once
// MenuPlugin: the root of the menu screens. It owns MenuState, adds the theme, the login and the
// main menu, reads the server address before start-up, and keeps the theme's animation clock
// running.

#include "engine/app/app.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::ui::menu {

struct MenuPlugin {
  engine::gui::Backend gui_backend = engine::gui::Backend::Window;
  void build(engine::App& app);
};

}  // namespace game::ui::menu
