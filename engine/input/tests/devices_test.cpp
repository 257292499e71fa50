// The devices: SDL's events as device events, the gamepads' dead zone, live zone, change
// threshold and trigger hysteresis, and the gamepad events the game reads.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "engine/input/sdl.hpp"
#include "engine/input/tests/test_action.hpp"

namespace engine::input {
namespace {

using testing::InputApp;

// The braces zero the event, so a field that is not set here reads 0. A repeat other than 0 marks
// the events SDL sends while a key stays down.
SDL_Event key_event(Uint32 type, SDL_Scancode code, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat;
  return e;
}
// The id 3 has to match the pad that EventsBecomeDeviceEvents expects, here and in button_event.
SDL_Event axis_event(Uint8 axis, Sint16 value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = 3;
  e.caxis.axis = axis;
  e.caxis.value = value;
  return e;
}
SDL_Event button_event(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  e.cbutton.which = 3;
  e.cbutton.button = button;
  return e;
}
SDL_Event mouse_event(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}

// Each case goes through from_sdl alone, so neither an app nor a running SDL is needed. An
// expected nullopt means that the event is swallowed. The axis cases use the ends of the range,
// where the division is exact, so comparing floats with == holds: -32768 on the left y axis
// becomes -1 and is negated to 1.
TEST(SdlInput, EventsBecomeDeviceEvents) {
  const Gamepad pad{3};
  struct Case {
    const char* name;
    SDL_Event event;
    std::optional<DeviceEvent> expected;
  };
  const std::vector<Case> cases = {
      {"a key by its place", key_event(SDL_KEYDOWN, SDL_SCANCODE_D), KeyboardInput{KeyCode::D, true}},
      {"a key let go", key_event(SDL_KEYUP, SDL_SCANCODE_LSHIFT), KeyboardInput{KeyCode::ShiftLeft, false}},
      {"the digit row", key_event(SDL_KEYDOWN, SDL_SCANCODE_1), KeyboardInput{KeyCode::Digit1, true}},
      {"a key repeat is no event", key_event(SDL_KEYDOWN, SDL_SCANCODE_D, 1), std::nullopt},
      {"the right mouse button", mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), MouseButtonInput{MouseButton::Right, true}},
      {"the middle mouse button", mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE), MouseButtonInput{MouseButton::Middle, false}},
      {"the bottom face button", button_event(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A),
       RawGamepadEvent{pad, RawGamepadEvent::Button{GamepadButton::South, 1.0f}}},
      {"the left face button", button_event(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_X),
       RawGamepadEvent{pad, RawGamepadEvent::Button{GamepadButton::West, 0.0f}}},
      {"the right shoulder", button_event(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER),
       RawGamepadEvent{pad, RawGamepadEvent::Button{GamepadButton::RightTrigger, 1.0f}}},
      {"the d-pad down", button_event(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
       RawGamepadEvent{pad, RawGamepadEvent::Button{GamepadButton::DPadDown, 1.0f}}},
      {"stick up is y up", axis_event(SDL_CONTROLLER_AXIS_LEFTY, -32768),
       RawGamepadEvent{pad, RawGamepadEvent::Axis{GamepadAxis::LeftStickY, 1.0f}}},
      {"stick right", axis_event(SDL_CONTROLLER_AXIS_RIGHTX, 32767),
       RawGamepadEvent{pad, RawGamepadEvent::Axis{GamepadAxis::RightStickX, 1.0f}}},
      {"the left trigger as a button's value", axis_event(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767),
       RawGamepadEvent{pad, RawGamepadEvent::Button{GamepadButton::LeftTrigger2, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(from_sdl(c.event), c.expected);
  }
}

// Sends the raw events, runs one frame and returns what the game would read from it. The caller
// passes the same reader every time, so its position moves on and each call returns only the
// events that are new since the last one.
std::vector<GamepadEvent> frame_with(InputApp& input, const std::vector<RawGamepadEvent>& raw, EventReader<GamepadEvent>& seen) {
  for (const auto& e : raw) input.gamepad(e);
  input.frame(1);
  std::vector<GamepadEvent> out;
  for (const auto& e : seen.read()) out.push_back(e);
  return out;
}

// One gamepad goes through the whole table, so each case starts from the value the case before it
// left behind, and reordering them changes the results. From 0.3, a move to 0.305 is too small to
// report, while 0.32 is reported. Then 0.97 snaps to 1 and 0.01 to 0.
TEST(Gamepads, FilterTheirValuesAsThePlatformDoes) {
  InputApp input;
  uint64_t cursor = 0;
  EventReader<GamepadEvent> seen(*input.world().resource_ptr<Events<GamepadEvent>>(), cursor);
  const Gamepad pad{5};
  using Raw = RawGamepadEvent;
  using Out = GamepadEvent;
  auto axis = [&](GamepadAxis a, float v) { return Raw{pad, Raw::Axis{a, v}}; };
  auto button = [&](GamepadButton b, float v) { return Raw{pad, Raw::Button{b, v}}; };

  // Values of a gamepad that has not arrived are dropped; the arrival is an event of its own.
  EXPECT_TRUE(frame_with(input, {axis(GamepadAxis::LeftStickX, 0.5f)}, seen).empty());
  EXPECT_EQ(frame_with(input, {Raw{pad, Raw::Connected{}}}, seen), (std::vector<Out>{{pad, Out::Connection{true}}}));
  // Arrivals and departures go through the same event type as values, and is_input tells them
  // apart.
  EXPECT_FALSE((Out{pad, Out::Connection{true}}).is_input());

  struct Case {
    const char* name;
    Raw raw;
    std::optional<float> reported;  // the event's value, none for no event
  };
  const std::vector<Case> cases = {
      {"inside the dead zone reads 0 and does not change", axis(GamepadAxis::LeftStickX, 0.04f), std::nullopt},
      {"beyond the dead zone as reported", axis(GamepadAxis::LeftStickX, 0.3f), 0.3f},
      {"a change under the threshold", axis(GamepadAxis::LeftStickX, 0.305f), std::nullopt},
      {"a change at the threshold", axis(GamepadAxis::LeftStickX, 0.32f), 0.32f},
      {"beyond the live zone reads 1", axis(GamepadAxis::LeftStickX, 0.97f), 1.0f},
      {"back to rest", axis(GamepadAxis::LeftStickX, 0.01f), 0.0f},
      {"a left pull", axis(GamepadAxis::LeftStickX, -0.99f), -1.0f},
      {"a trigger partly in", button(GamepadButton::RightTrigger2, 0.5f), 0.5f},
      {"a face button", button(GamepadButton::North, 1.0f), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Out> out = frame_with(input, {c.raw}, seen);
    // No event is the expected result here, so there is nothing to unpack.
    if (!c.reported) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].is_input());
    // The event holds either an axis or a button change, and the value is compared in whichever it
    // is.
    if (const auto* a = std::get_if<Out::AxisChanged>(&out[0].kind)) {
      EXPECT_FLOAT_EQ(a->value, *c.reported);
    } else if (const auto* b = std::get_if<Out::ButtonChanged>(&out[0].kind)) {
      EXPECT_FLOAT_EQ(b->value, *c.reported);
    }
  }
  // What is stored is the filtered value: the last pull reported -0.99 and is kept as -1. The
  // button cases after it leave the axis alone.
  EXPECT_FLOAT_EQ(input.world().resource<Gamepads>().get(pad)->axis(GamepadAxis::LeftStickX), -1.0f);
}

// Two different limits keep a trigger that trembles around one value from pressing over and over.
// The calls build on each other: 0.7 is not enough to press, 0.75 is, 0.66 keeps it pressed
// although it would not have pressed it, and 0.6 lets go.
TEST(Gamepads, AnalogTriggersPressAtThreeQuartersAndReleaseBelowTwoThirds) {
  InputApp input;
  const Gamepad pad{2};
  input.gamepad({pad, RawGamepadEvent::Connected{}});
  input.frame(1);
  // Sends one trigger value, runs a frame and tells whether the trigger now counts as pressed.
  auto trigger = [&](float v) {
    input.gamepad({pad, RawGamepadEvent::Button{GamepadButton::LeftTrigger2, v}});
    input.frame(1);
    return input.world().resource<Gamepads>().get(pad)->buttons.pressed(GamepadButton::LeftTrigger2);
  };
  EXPECT_FALSE(trigger(0.7f));
  EXPECT_TRUE(trigger(0.75f));
  EXPECT_TRUE(trigger(0.66f));
  EXPECT_FALSE(trigger(0.6f));
  // A gamepad that leaves lets go of everything.
  EXPECT_TRUE(trigger(1.0f));
  input.gamepad({pad, RawGamepadEvent::Disconnected{}});
  input.frame(1);
  // The entry is gone with the gamepad, so whoever calls get has to expect null.
  EXPECT_EQ(input.world().resource<Gamepads>().get(pad), nullptr);
}

// Within a frame the order of the edges matters. Q goes down and up and ends up, which is a tap.
// E, already down from before, goes up and down and ends down, which is pressed_again and not a
// tap.
TEST(ButtonInput, KnowsTapsAndPressesAgainInsideAFrame) {
  ButtonInput<KeyCode> keys;
  keys.begin_frame();
  keys.press(KeyCode::Q);
  keys.release(KeyCode::Q);
  EXPECT_TRUE(keys.tapped(KeyCode::Q));
  EXPECT_FALSE(keys.pressed(KeyCode::Q));
  keys.press(KeyCode::E);
  // A new frame forgets the edges but not which keys are down, so E is still held and no longer
  // just pressed.
  keys.begin_frame();
  EXPECT_FALSE(keys.just_pressed(KeyCode::E));
  keys.release(KeyCode::E);
  keys.press(KeyCode::E);
  EXPECT_TRUE(keys.pressed_again(KeyCode::E));
  EXPECT_FALSE(keys.tapped(KeyCode::E));
  // Pressing a pressed key is no new edge.
  keys.begin_frame();
  keys.press(KeyCode::E);
  EXPECT_FALSE(keys.just_pressed(KeyCode::E));
}

}  // namespace
}  // namespace engine::input
