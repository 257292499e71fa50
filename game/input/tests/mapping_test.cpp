// The player's actions: the built-in binding table, action by action and in order, and the map
// the default key-binding settings make.

#include "game/input/mapping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/input/keybindings.hpp"
#include "game/settings/settings.hpp"

namespace game::input::mapping {
namespace {

using engine::input::ButtonBinding;
using engine::input::DualAxisBinding;
using engine::input::GamepadButton;
using engine::input::GamepadStick;
using engine::input::KeyCode;
using engine::input::MouseButton;
using engine::input::VirtualDPad;

// One action with its expected bindings. Each row of the table fills one list and leaves the other
// empty: move and look have dual axes, the rest have buttons.
struct Row {
  PlayerAction action;
  std::vector<ButtonBinding> buttons;
  std::vector<DualAxisBinding> dual_axes;
};

// The built-in table in PlayerAction::default_input_map's order: the gamepad's first.
const std::vector<Row>& built_in() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Row> rows = {
      {PlayerAction::move(), {}, {GamepadStick::left(), VirtualDPad::wasd()}},
      {PlayerAction::look(), {}, {GamepadStick::right()}},
      {PlayerAction::melee(), {GamepadButton::West, MouseButton::Left}, {}},
      {PlayerAction::block(), {GamepadButton::East, KeyCode::ShiftLeft}, {}},
      {PlayerAction::ability(), {GamepadButton::LeftTrigger2, GamepadButton::RightTrigger2, MouseButton::Right}, {}},
      {PlayerAction::meditate(), {GamepadButton::North, KeyCode::R}, {}},
      {PlayerAction::dash(), {GamepadButton::South, KeyCode::Space}, {}},
      {PlayerAction::use_slot(1), {GamepadButton::DPadUp, KeyCode::Digit1}, {}},
      {PlayerAction::use_slot(2), {GamepadButton::DPadLeft, KeyCode::Digit2}, {}},
      {PlayerAction::use_slot(3), {GamepadButton::DPadRight, KeyCode::Digit3}, {}},
      {PlayerAction::use_slot(4), {GamepadButton::DPadDown, KeyCode::Digit4}, {}},
      {PlayerAction::spell_select(0), {KeyCode::Q}, {}},
      {PlayerAction::spell_select(1), {KeyCode::E}, {}},
      {PlayerAction::spell_select(2), {KeyCode::C}, {}},
      {PlayerAction::spell_select(3), {KeyCode::X}, {}},
      {PlayerAction::spell_slot_up(), {GamepadButton::RightTrigger}, {}},
      {PlayerAction::spell_slot_down(), {GamepadButton::LeftTrigger}, {}},
  };
  return rows;
}

// Works on its own copy, so the shared table keeps its order. The partition is stable, which keeps
// the order within each group: ability's LeftTrigger2, RightTrigger2, Right becomes Right,
// LeftTrigger2, RightTrigger2.
template <class T>
std::vector<T> reversed_kinds(std::vector<T> list) {
  // Keyboard and mouse first, gamepad after: the settings' order.
  std::stable_partition(list.begin(), list.end(), [](const T& b) {
    // The choice has to be made at compile time, because std::holds_alternative does not compile
    // for a type that the variant doesn't hold.
    if constexpr (std::is_same_v<T, ButtonBinding>) {
      return !std::holds_alternative<GamepadButton>(b);
    } else {
      // The virtual pad is made of keys, so it moves ahead of the stick.
      return std::holds_alternative<VirtualDPad>(b);
    }
  });
  return list;
}

TEST(PlayerActions, TheBuiltInMapHoldsTheTableInOrder) {
  const PlayerInputMap map = PlayerAction::default_input_map();
  // The rows add up to the same 28, so a binding outside the table would show here even though the
  // loop never asks for its action.
  EXPECT_EQ(map.binding_count(), 28u);
  for (const Row& row : built_in()) {
    SCOPED_TRACE(engine::debug_string(row.action));
    EXPECT_EQ(map.buttons(row.action), row.buttons);
    EXPECT_EQ(map.dual_axes(row.action), row.dual_axes);
  }
  // Slots count from 1 to 4 and spells from 0 to 3, so these two lie just outside the bound
  // ranges.
  EXPECT_TRUE(map.buttons(PlayerAction::use_slot(0)).empty());
  EXPECT_TRUE(map.buttons(PlayerAction::spell_select(4)).empty());
}

// Ties the default settings to the built-in table: a default changed in one place but not in the
// other fails here. Only the order within an action may differ.
TEST(PlayerActions, TheDefaultSettingsMakeTheBuiltInMapKeyboardFirst) {
  const PlayerInputMap made = settings::Settings::defaults().create_input_map();
  EXPECT_EQ(made.binding_count(), 28u);
  for (const Row& row : built_in()) {
    SCOPED_TRACE(engine::debug_string(row.action));
    EXPECT_EQ(made.buttons(row.action), reversed_kinds(row.buttons));
    EXPECT_EQ(made.dual_axes(row.action), reversed_kinds(row.dual_axes));
  }
}

TEST(PlayerActions, PrintTheirNameAndPayload) {
  EXPECT_EQ(engine::debug_string(PlayerAction::use_slot(3)), "UseSlot(3)");
  EXPECT_EQ(engine::debug_string(PlayerAction::spell_select(0)), "SpellSelect(0)");
  EXPECT_EQ(engine::debug_string(PlayerAction::move()), "Move");
  // The payload is part of equality. Without that, the four slots would count as one action and
  // share their bindings.
  EXPECT_NE(PlayerAction::use_slot(1), PlayerAction::use_slot(2));
}

TEST(PlayerActions, ABindingAddedTwiceIsKeptOnce) {
  PlayerInputMap map = PlayerAction::default_input_map();
  // The built-in map already binds the left mouse button to melee, so this insert has to leave
  // both counts alone: 2 for melee and 28 in all.
  insert_action_binding(map, PlayerAction::melee(), "MouseLeft");
  EXPECT_EQ(map.buttons(PlayerAction::melee()).size(), 2u);
  EXPECT_EQ(map.binding_count(), 28u);
}

}  // namespace
}  // namespace game::input::mapping
