// The input mode: gamepad buttons and axes switch to Gamepad, keys back to MouseKeyboard;
// arrivals, mouse motion and clicks switch nothing.

#include "game/input/mode.hpp"

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "game/input/tests/client_app.hpp"

namespace game::input::mode {
namespace {

using engine::input::GamepadAxis;
using engine::input::GamepadButton;
using engine::input::KeyCode;
using engine::input::MouseButton;
using engine::input::RawGamepadEvent;

ActiveInput mode_of(testing::ClientApp& c) { return c.world().resource<engine::State<ActiveInput>>().get(); }

TEST(InputMode, FollowsTheLastKindOfDeviceUsed) {
  engine::log::CaptureSink log;
  testing::ClientApp c;
  c.gamepad({{1}, RawGamepadEvent::Connected{}});
  c.frames(3);
  EXPECT_EQ(mode_of(c), ActiveInput::MouseKeyboard);  // a gamepad's arrival is no use of it

  // A burst of gamepad events switches once.
  c.gamepad({{1}, RawGamepadEvent::Button{GamepadButton::South, 1.0f}});
  c.gamepad({{1}, RawGamepadEvent::Axis{GamepadAxis::LeftStickX, 0.5f}});
  c.gamepad({{1}, RawGamepadEvent::Button{GamepadButton::South, 0.0f}});
  c.frames();
  c.frames();
  EXPECT_EQ(mode_of(c), ActiveInput::Gamepad);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Switching to gamepad input"), 1u);

  // The mouse keeps the mode.
  c.mouse(MouseButton::Left, true);
  c.cursor({10.0f, 10.0f});
  c.frames(2);
  EXPECT_EQ(mode_of(c), ActiveInput::Gamepad);

  // Two keys in one frame: two messages, one switch.
  c.key(KeyCode::Q, true);
  c.key(KeyCode::Q, false);
  c.frames(2);
  EXPECT_EQ(mode_of(c), ActiveInput::MouseKeyboard);
  EXPECT_EQ(log.count(engine::log::Level::Info, "Switching to mouse and keyboard input"), 2u);

  // And back again with a stick.
  c.gamepad({{1}, RawGamepadEvent::Axis{GamepadAxis::RightStickY, -0.7f}});
  c.frames(2);
  EXPECT_EQ(mode_of(c), ActiveInput::Gamepad);

  // The stick let go a frame before a key: the key has the last word.
  c.gamepad({{1}, RawGamepadEvent::Axis{GamepadAxis::RightStickY, 0.0f}});
  c.frames();
  c.key(KeyCode::W, true);
  for (int i = 0; i < 4; ++i) {
    c.frames();
    if (i > 0) {
      EXPECT_EQ(mode_of(c), ActiveInput::MouseKeyboard) << i;
    }
  }
}

}  // namespace
}  // namespace game::input::mode
