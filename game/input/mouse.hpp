#pragma once
// Mouse handling of the client: the free cursor, and facing the cursor.
//
// read_mouse_input (fixed step, in MouseKeyboard mode): the player faces the cursor in every step
// for one second after the cursor last moved and for as long as the ability button is held; after
// that the facing follows the movement direction, and a player standing still keeps the last
// facing. The cursor's world position comes through the one camera marked MainCamera.

#include <optional>

#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"
#include "engine/window/window.hpp"
#include "game/camera/camera.hpp"
#include "game/input/keybindings.hpp"

namespace game::input::mouse {

// Once at start-up: frees the cursor of the primary window and shows it.
void cursor_grab(engine::Query<engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows);

// Resource: the mouse facing's memory, kept for the client's whole life.
struct CursorPosition {
  engine::Timer aim_timer{engine::Duration::from_secs(1), engine::TimerMode::Once};
  std::optional<engine::Vec2> world_position;
  bool aim_lapsed = false;
};

void read_mouse_input(
    engine::Query<const engine::Transform&, const mechanics_core::player::PlayerState*, const PlayerActionState&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::Query<const engine::render::Camera&, const engine::render::GlobalTransform&,
                  engine::With<camera::MainCamera>>
        cameras,
    engine::Query<const engine::window::Window&, engine::With<engine::window::PrimaryWindow>> windows,
    engine::EventReader<engine::window::CursorMoved> cursor_moves,
    engine::EventReader<mechanics_core::player::MoveDirection> moves, engine::ResMut<CursorPosition> cursor,
    engine::Res<engine::Time<engine::Fixed>> time, engine::EventWriter<mechanics_core::player::LookDirection> looks);

}  // namespace game::input::mouse
