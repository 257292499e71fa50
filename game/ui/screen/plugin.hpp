#pragma once
// ScreenPlugin: the match's retained overlays (game/ui/screen) on the engine's overlay layer
// (engine/ui): the status line, announcements and respawn countdown (status.hpp), the name tags
// and health bars (names.hpp), the damage numbers and the stamina warning (damage.hpp). Their
// systems run every frame while AppState is Connected (a networked match or practice), unordered
// among themselves; the UI root's clean-up removes what is left when the client leaves a match.

#include "engine/app/app.hpp"

namespace game::ui::screen {

struct ScreenPlugin {
  void build(engine::App& app);
};

}  // namespace game::ui::screen
