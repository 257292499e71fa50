#pragma once
// Mouse handling of the client.

#include "engine/ecs/ecs.hpp"
#include "engine/window/window.hpp"

namespace game::input::mouse {

// Once at start-up: frees the cursor of the primary window and shows it.
void cursor_grab(engine::Query<engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows);

}  // namespace game::input::mouse
