#pragma once
// The developer overlay's staged scene (the screenshot program's "debug-overlay"): once the
// staged match is entered (game/main/staged.hpp), the camera looks at the meadow's walls, a
// chasing monster walks its path beside them, a sound stands near, and F1, F2 and F3 are pressed.

#include "engine/app/app.hpp"

namespace game {

void add_debug_overlay_scene(engine::App& app);

}  // namespace game
