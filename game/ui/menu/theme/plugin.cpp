/*
 * Wires up the GUI in a fixed order: the plugin goes in first, because the theme's fonts are
 * handed straight to the context resource fetched after it.
 */
#include "game/ui/menu/theme/plugin.hpp"

#include "core/state/app_state.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::theme {

void ThemePlugin::build(engine::App& app) {
  app.add_plugins(engine::gui::GuiPlugin{backend});
  app.world().resource_ptr<engine::gui::GuiContext>()->set_default_font_definitions(
      themes::tovrin::default_font_definitions());
  app.add_systems(engine::on_enter(mechanics_core::state::AppState::Menu), themes::tovrin::setup_theme);
}

}  // namespace game::ui::menu::theme
