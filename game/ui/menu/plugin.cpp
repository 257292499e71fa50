/*
 * Wires the menu into the app: a starting state, the theme and screen plugins, session set-up
 * before start-up and the theme's animation update.
 */
#include "game/ui/menu/plugin.hpp"

#include "game/ui/menu/auth/auth.hpp"
#include "game/ui/menu/lobby/lobby.hpp"
#include "game/ui/menu/main_menu/main_menu.hpp"
#include "game/ui/menu/settings/settings.hpp"
#include "game/ui/menu/theme/plugin.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu {

void MenuPlugin::build(engine::App& app) {
  // A state inserted beforehand is kept; None is the fallback, set before the plugins that depend
  // on the state.
  if (!app.world().has_resource<engine::State<MenuState>>()) app.insert_state(MenuState::None);
  app.add_plugins(theme::ThemePlugin{gui_backend}, settings::SettingsUiPlugin{}, auth::AuthPlugin{}, lobby::LobbyUiPlugin{},
                  main_menu::MainMenuPlugin{});
  app.init_resource<themes::tovrin::UiAnimationState>();
  app.add_systems(engine::PreStartup, main_menu::initialize_session_state);
  app.add_systems(engine::Update, themes::tovrin::update_ui_animations);
}

}  // namespace game::ui::menu
