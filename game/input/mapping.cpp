/*
 * Holds the fixed gamepad layout and the built-in default input map. The layout is one shared
 * table; add_gamepad_bindings copies it into a map, both for the defaults here and for maps built
 * from the settings. default_input_map then adds the keyboard and mouse bindings on top.
 */
#include "game/input/mapping.hpp"

namespace game::input::mapping {

using engine::input::GamepadButton;
using engine::input::GamepadStick;
using engine::input::KeyCode;
using engine::input::MouseButton;
using engine::input::VirtualDPad;

// Built once, on the first call, and shared afterwards. An action may appear twice: ability sits
// on both lower triggers, and either one works.
const std::array<GamepadBinding, 14>& gamepad_bindings() {
  static const std::array<GamepadBinding, 14> bindings{{
      {PlayerAction::move(), GamepadStick::left()},
      {PlayerAction::look(), GamepadStick::right()},
      {PlayerAction::dash(), GamepadButton::South},
      {PlayerAction::meditate(), GamepadButton::North},
      {PlayerAction::melee(), GamepadButton::West},
      {PlayerAction::block(), GamepadButton::East},
      {PlayerAction::ability(), GamepadButton::LeftTrigger2},
      {PlayerAction::ability(), GamepadButton::RightTrigger2},
      {PlayerAction::spell_slot_down(), GamepadButton::LeftTrigger},
      {PlayerAction::spell_slot_up(), GamepadButton::RightTrigger},
      {PlayerAction::use_slot(1), GamepadButton::DPadUp},
      {PlayerAction::use_slot(2), GamepadButton::DPadLeft},
      {PlayerAction::use_slot(3), GamepadButton::DPadRight},
      {PlayerAction::use_slot(4), GamepadButton::DPadDown},
  }};
  return bindings;
}

void add_gamepad_bindings(PlayerInputMap& map) {
  for (const auto& [action, binding] : gamepad_bindings()) {
    // Sticks give two axes and must go through insert_dual_axis; anything else is taken as a
    // button, and std::get would throw if it were not one.
    if (const auto* stick = std::get_if<GamepadStick>(&binding)) {
      (void)map.insert_dual_axis(action, *stick);
    } else {
      (void)map.insert(action, std::get<GamepadButton>(binding));
    }
  }
}

// Look and the two spell slot steps get no key here, so in this map they can be reached only by
// gamepad.
PlayerInputMap PlayerAction::default_input_map() {
  PlayerInputMap map;
  add_gamepad_bindings(map);
  (void)map.insert_dual_axis(move(), VirtualDPad::wasd());
  (void)map.insert(dash(), KeyCode::Space);
  (void)map.insert(meditate(), KeyCode::R);
  (void)map.insert(melee(), MouseButton::Left);
  (void)map.insert(block(), KeyCode::ShiftLeft);
  (void)map.insert(ability(), MouseButton::Right);
  (void)map.insert(spell_select(0), KeyCode::Q);
  (void)map.insert(spell_select(1), KeyCode::E);
  (void)map.insert(spell_select(2), KeyCode::C);
  (void)map.insert(spell_select(3), KeyCode::X);
  (void)map.insert(use_slot(1), KeyCode::Digit1);
  (void)map.insert(use_slot(2), KeyCode::Digit2);
  (void)map.insert(use_slot(3), KeyCode::Digit3);
  (void)map.insert(use_slot(4), KeyCode::Digit4);
  return map;
}

}  // namespace game::input::mapping
