#pragma once
// CentralHudPlugin: the central HUD (bars and spell slots), the spell bar it draws from, the spell
// icons and the team panel.

#include "engine/app/app.hpp"
#include "game/ui/hud/center/central_hud.hpp"
#include "game/ui/hud/center/spell_bar.hpp"
#include "game/ui/hud/center/team.hpp"

namespace game::ui::hud::center {

struct CentralHudPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::hud::center
