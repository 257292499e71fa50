#include "game/input/mouse.hpp"

namespace game::input::mouse {

void cursor_grab(engine::Query<engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows) {
  auto primary = windows.single();
  if (!primary) return;
  engine::window::Window& window = primary->get_mut();
  window.cursor.grab_mode = engine::window::CursorGrabMode::None;
  window.cursor.visible = true;
}

}  // namespace game::input::mouse
