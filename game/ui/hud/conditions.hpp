#pragma once
// When the HUD's panels run: during a match (AppState Connected, which practice sets too) while
// the settings screen is not open over it. The chat needs only the match.
//
//   app.add_systems(engine::Update, engine::group(update_x, render_x).run_if(hud::in_match()).run_if(hud::settings_closed()));

#include "core/state/app_state.hpp"
#include "engine/ecs/ecs.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::ui::hud {

inline auto in_match() { return engine::in_state(mechanics_core::state::AppState::Connected); }
inline auto settings_closed() { return engine::not_in_state(menu::MenuState::Settings); }

}  // namespace game::ui::hud
