/*
 * Frees the cursor at start-up and turns cursor and movement into LookDirection events, at most
 * one per step. The aim point is kept in world coordinates in CursorPosition, beside a one-second
 * timer that decides between facing that point and facing the newest MoveDirection.
 */
#include "game/input/mouse.hpp"

namespace game::input::mouse {

using mechanics_core::player::LookDirection;
using mechanics_core::player::MoveDirection;
using mechanics_core::player::PlayerState;

void cursor_grab(engine::Query<engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows) {
  auto primary = windows.single();
  if (!primary) return;
  engine::window::Window& window = primary->get_mut();
  window.cursor.grab_mode = engine::window::CursorGrabMode::None;
  window.cursor.visible = true;
}

void read_mouse_input(
    engine::Query<const engine::Transform&, const PlayerState*, const PlayerActionState&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::Query<const engine::render::Camera&, const engine::render::GlobalTransform&,
                  engine::With<camera::MainCamera>>
        cameras,
    engine::Query<const engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows,
    engine::EventReader<engine::window::CursorMoved> cursor_moves, engine::EventReader<MoveDirection> moves,
    engine::ResMut<CursorPosition> cursor, engine::Res<engine::Time<engine::Fixed>> time,
    engine::EventWriter<LookDirection> looks) {
  auto player = players.single();
  auto camera = cameras.single();
  if (!player || !camera) return;
  const auto& [transform, state, actions] = *player;
  // Leaving before any event is read also holds the aim timer and the stored point as they are.
  if (state && *state == PlayerState::Meditating) return;
  const auto& [view, view_transform] = *camera;
  auto to_world = [&](engine::Vec2 at) { return view.viewport_to_world_2d(view_transform, at); };
  const bool held = actions.pressed(mapping::PlayerAction::ability());

  bool moved = false;
  for (const engine::window::CursorMoved& move : cursor_moves.read()) {
    moved = true;
    cursor->world_position = to_world(move.position);
  }
  // With the ability held, a resting cursor is projected again each step, since a moving camera
  // changes the world point under it. Without a known cursor position the point is cleared.
  if (!moved && held) {
    auto window = windows.single();
    std::optional<engine::Vec2> at = window ? window->cursor_position : std::nullopt;
    cursor->world_position = at ? to_world(*at) : std::nullopt;
  }
  if (moved || held) {
    cursor->aim_timer.reset();
    cursor->aim_lapsed = false;
  } else {
    cursor->aim_timer.tick(time->delta());
    if (cursor->aim_timer.finished()) cursor->aim_lapsed = true;
  }

  std::optional<engine::Vec2> last_move;
  for (const MoveDirection& m : moves.read()) last_move = m.value;

  if (cursor->world_position) {
    const engine::Vec2 offset = *cursor->world_position - engine::Vec2{transform.translation.x, transform.translation.y};
    const float length = offset.length();
    // A cursor exactly on the player has no direction: zero stands for none and avoids a division
    // by zero. An offset of (3, 4) has length 5 and gives (0.6, 0.8).
    const engine::Vec2 facing = length > 0.0f ? offset / length : engine::Vec2::zero();
    if (held || !cursor->aim_lapsed) {
      if (!(facing == engine::Vec2::zero())) looks.send(LookDirection{facing});
    } else if (last_move) {
      looks.send(LookDirection{*last_move});
    }
  } else if (cursor->aim_lapsed && !held && last_move) {
    // Without a world point, for instance before the first cursor move, movement sets the facing
    // only once the second has run out.
    looks.send(LookDirection{*last_move});
  }
}

}  // namespace game::input::mouse
