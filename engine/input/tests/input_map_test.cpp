// Input maps: bindings in insertion order, duplicates ignored, a binding of the wrong kind refused
// with an error that names the action and its kind.

#include <gtest/gtest.h>

#include "engine/input/tests/test_action.hpp"
#include "engine/log/log.hpp"

namespace engine::input {
namespace {

using testing::kFire;
using testing::kJump;
using testing::kMove;
using testing::TestAction;

// Inserting a binding that is already there succeeds and changes nothing: five inserts leave two
// bindings for Fire and one for Move, three in all. An action without bindings gives an empty
// list, not an error.
TEST(InputMap, KeepsBindingsInOrderWithoutDuplicates) {
  InputMap<TestAction> map;
  EXPECT_TRUE(map.insert(kFire, MouseButton::Left));
  EXPECT_TRUE(map.insert(kFire, GamepadButton::West));
  EXPECT_TRUE(map.insert(kFire, MouseButton::Left));
  EXPECT_TRUE(map.insert_dual_axis(kMove, VirtualDPad::wasd()));
  EXPECT_TRUE(map.insert_dual_axis(kMove, VirtualDPad::wasd()));
  EXPECT_EQ(map.buttons(kFire), (std::vector<ButtonBinding>{MouseButton::Left, GamepadButton::West}));
  EXPECT_EQ(map.dual_axes(kMove).size(), 1u);
  EXPECT_TRUE(map.buttons(kJump).empty());
  EXPECT_EQ(map.binding_count(), 3u);
}

// The check works in both directions, a button for Move and a stick for a Slot. The error is
// returned to the caller and also logged, and the map stays empty after both.
TEST(InputMap, RefusesABindingOfTheWrongKind) {
  // Has to exist before the insert, to catch the line logged by it.
  log::CaptureSink log;
  InputMap<TestAction> map;
  auto refused = map.insert(kMove, KeyCode::Space);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Move is a DualAxis action: it takes no Button binding");
  EXPECT_TRUE(log.contains("Move is a DualAxis action: it takes no Button binding"));
  auto stick = map.insert_dual_axis(TestAction{testing::test_action::Slot{3}}, GamepadStick::right());
  ASSERT_FALSE(stick);
  EXPECT_EQ(stick.error().message, "Slot(3) is a Button action: it takes no DualAxis binding");
  EXPECT_EQ(map.binding_count(), 0u);
}

// Keys print their bare name, while mouse buttons get a Mouse prefix that keeps Right from reading
// like a key.
TEST(InputMap, BindingsPrintByName) {
  EXPECT_EQ(debug_string(ButtonBinding{KeyCode::ShiftLeft}), "ShiftLeft");
  EXPECT_EQ(debug_string(ButtonBinding{KeyCode::Digit0}), "Digit0");
  EXPECT_EQ(debug_string(ButtonBinding{MouseButton::Right}), "MouseRight");
  EXPECT_EQ(debug_string(DualAxisBinding{VirtualDPad::wasd()}), "VirtualDPad(W, S, A, D)");
  EXPECT_EQ(debug_string(DualAxisBinding{GamepadStick::left()}), "LeftStick");
}

}  // namespace
}  // namespace engine::input
