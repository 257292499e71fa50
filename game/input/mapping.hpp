#pragma once
// The player's actions and their built-in bindings.
//
// PlayerAction has eleven variants; UseSlot and SpellSelect carry a slot number, and UseSlot(1)
// and UseSlot(2) are different actions with bindings and states of their own. Move and Look are
// dual-axis actions (a direction, y up), the others buttons. Printed: "Move", "UseSlot(3)".
//
// Built-in bindings (PlayerAction::default_input_map: the gamepad's first, then keyboard and mouse):
//
//   action          gamepad (fixed)             keyboard and mouse
//   Move            left stick                  W A S D
//   Look            right stick                 -
//   Melee           West                        left mouse button
//   Block           East                        left Shift
//   Ability         L2, R2                      right mouse button
//   Meditate        North                       R
//   Dash            South                       Space
//   UseSlot(1..4)   d-pad up, left, right, down digit keys 1..4
//   SpellSelect(0..3) -                         Q E C X
//   SpellSlotUp     R1                          -
//   SpellSlotDown   L1                          -

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/input/input_map.hpp"
#include "engine/reflect/reflect.hpp"

namespace game::input::mapping {

namespace action {
using Move = engine::reflect::Unit<"Move">;
using Look = engine::reflect::Unit<"Look">;
using Melee = engine::reflect::Unit<"Melee">;
using Block = engine::reflect::Unit<"Block">;
using Ability = engine::reflect::Unit<"Ability">;
using Meditate = engine::reflect::Unit<"Meditate">;
using Dash = engine::reflect::Unit<"Dash">;
using UseSlot = engine::reflect::Newtype<"UseSlot", uint8_t>;          // inventory slot number, from 1
using SpellSelect = engine::reflect::Newtype<"SpellSelect", uint8_t>;  // spell slot index, from 0
using SpellSlotUp = engine::reflect::Unit<"SpellSlotUp">;
using SpellSlotDown = engine::reflect::Unit<"SpellSlotDown">;
}  // namespace action

struct PlayerAction : engine::reflect::Enum<action::Move, action::Look, action::Melee, action::Block, action::Ability,
                                             action::Meditate, action::Dash, action::UseSlot, action::SpellSelect,
                                             action::SpellSlotUp, action::SpellSlotDown> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "PlayerAction";

  static constexpr PlayerAction move() { return action::Move{}; }
  static constexpr PlayerAction look() { return action::Look{}; }
  static constexpr PlayerAction melee() { return action::Melee{}; }
  static constexpr PlayerAction block() { return action::Block{}; }
  static constexpr PlayerAction ability() { return action::Ability{}; }
  static constexpr PlayerAction meditate() { return action::Meditate{}; }
  static constexpr PlayerAction dash() { return action::Dash{}; }
  static constexpr PlayerAction use_slot(uint8_t slot) { return action::UseSlot{slot}; }
  static constexpr PlayerAction spell_select(uint8_t index) { return action::SpellSelect{index}; }
  static constexpr PlayerAction spell_slot_up() { return action::SpellSlotUp{}; }
  static constexpr PlayerAction spell_slot_down() { return action::SpellSlotDown{}; }

  engine::input::InputKind input_kind() const {
    return is<action::Move>() || is<action::Look>() ? engine::input::InputKind::DualAxis
                                                    : engine::input::InputKind::Button;
  }

  // The built-in map: the fixed gamepad bindings, then the built-in keyboard and mouse bindings.
  static engine::input::InputMap<PlayerAction> default_input_map();
};

using PlayerInputMap = engine::input::InputMap<PlayerAction>;

// The fourteen gamepad bindings every input map of the client carries, in their order.
using GamepadBinding = std::pair<PlayerAction, std::variant<engine::input::GamepadButton, engine::input::GamepadStick>>;
const std::array<GamepadBinding, 14>& gamepad_bindings();
void add_gamepad_bindings(PlayerInputMap& map);

}  // namespace game::input::mapping
