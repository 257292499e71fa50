#pragma once
// The input systems: the local player's actions as the client events the server acts on.
//
// Each runs in the fixed step (128 Hz) while connected, reads the action state of the one entity
// that carries LocalPlayer and does nothing in a step without exactly one. One event per press:
//
//   Move held            MoveDirection (unit vector) every step
//   Dash pressed         DashDirection (unit vector of the movement input), none standing still
//   Melee / Block        Melee / Block
//   Ability              Ability(0) when it goes down, Ability(1) when it comes up (and at every
//                        release of the right mouse button the GUI reports)
//   Meditate             StateChange(Meditating)
//   SpellSelect(n)       SpellSelect(n); SpellSlotUp/Down: SpellSelectByOne(true/false)
//   UseSlot(n)           InventoryUse(n)
//   Look (right stick)   LookDirection, in Gamepad mode (read_angle_input; the mouse's is in mouse.hpp)

#include <optional>

#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "engine/input/action_diff.hpp"
#include "engine/input/devices.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/timer.hpp"
#include "game/input/keybindings.hpp"

namespace game::input {

using LocalActions = engine::Query<const PlayerActionState&, engine::With<mechanics_core::network::LocalPlayer>>;
using FixedTime = engine::Res<engine::Time<engine::Fixed>>;

// Resource: the stick facing's memory, kept for the client's whole life.
struct JoystickState {
  engine::Timer aim_timer{engine::Duration::from_secs(1), engine::TimerMode::Once};
  engine::Vec2 last_direction = engine::Vec2::zero();
  bool aim_lapsed = false;
};

void read_movement_input(LocalActions players, FixedTime time,
                         engine::EventWriter<mechanics_core::player::MoveDirection> moves);
void read_dash_input(LocalActions players, FixedTime time, engine::EventWriter<mechanics_core::player::DashDirection> dashes);
void read_melee_attack_input(LocalActions players, engine::EventWriter<mechanics_core::player::Melee> melees);
void read_block_input(LocalActions players, engine::EventWriter<mechanics_core::player::Block> blocks);
// Without a GUI only the action state counts.
void read_ability_attack_input(LocalActions players, std::optional<engine::Res<engine::gui::GuiContext>> gui,
                               engine::EventWriter<mechanics_core::player::Ability> abilities);
void read_meditating_input(LocalActions players, engine::EventWriter<mechanics_core::player::StateChange> changes);
void read_spell_select_input(LocalActions players, engine::EventWriter<mechanics_core::player::SpellSelect> selects,
                             engine::EventWriter<mechanics_core::player::SpellSelectByOne> steps);
void read_inventory_input(LocalActions players, engine::EventWriter<mechanics_core::player::InventoryUse> uses);
void read_angle_input(
    engine::Query<const PlayerActionState&, const mechanics_core::player::PlayerState*,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::ResMut<JoystickState> joystick, FixedTime time, engine::EventReader<mechanics_core::player::MoveDirection> moves,
    engine::EventWriter<mechanics_core::player::LookDirection> looks);

using PlayerActionDiffEvent = engine::input::ActionDiffEvent<mapping::PlayerAction>;

// Before the update while connected: each diff event with an owner is applied to the local
// player's action state (whoever the owner is); a warning when there is not exactly one.
void process_action_diffs(engine::EventReader<PlayerActionDiffEvent> diffs,
                          engine::Query<PlayerActionState&, engine::With<mechanics_core::network::LocalPlayer>> players);

// Before the devices are read: the GUI's text field, when one has the keyboard, keeps the keys
// from the game.
void share_gui_keyboard(std::optional<engine::Res<engine::gui::GuiContext>> gui,
                        engine::ResMut<engine::input::KeyboardCapture> capture);

}  // namespace game::input
