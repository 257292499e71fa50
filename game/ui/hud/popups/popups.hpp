#pragma once
// PopupsPlugin: the HUD's place for pop-ups of its own; it registers nothing yet.

#include "engine/app/app.hpp"

namespace game::ui::hud::popups {

struct PopupsPlugin {
  void build(engine::App&) {}
};

}  // namespace game::ui::hud::popups
