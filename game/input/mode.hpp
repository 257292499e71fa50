#pragma once
// The input mode: which kind of device the player is using now. The first gamepad button or axis
// change seen with mouse and keyboard switches to Gamepad; the first key seen with the gamepad
// switches back (mouse motion and clicks do not). Only the facing follows the mode (the mouse
// cursor or the right stick); both kinds of device drive everything else in either mode.

#include <cstdint>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/devices.hpp"
#include "engine/reflect/reflect.hpp"

namespace game::input::mode {

enum class ActiveInput : uint8_t { MouseKeyboard, Gamepad };
constexpr auto describe(ActiveInput) {
  return engine::reflect::enumeration<ActiveInput>(
      "ActiveInput", {{"MouseKeyboard", ActiveInput::MouseKeyboard}, {"Gamepad", ActiveInput::Gamepad}});
}

// Each frame in MouseKeyboard: at the first gamepad button or axis change, switch (the events
// after it stay unread until the next frame). In Gamepad mode it only reads the events away, so
// that stick moves from before a switch to the keyboard cannot switch back a frame later.
void activate_gamepad(const engine::State<ActiveInput>& mode,
                      engine::EventReader<engine::input::GamepadEvent> gamepad_events,
                      engine::NextState<ActiveInput>& next);

// Each frame in Gamepad: every key event switches back. In MouseKeyboard mode it reads them away.
void activate_mkb(const engine::State<ActiveInput>& mode, engine::EventReader<engine::input::KeyboardInput> key_events,
                  engine::NextState<ActiveInput>& next);

// ActiveInput (initially MouseKeyboard) and the two watchers, each acting in the mode it leaves.
struct InputModeManagerPlugin {
  void build(engine::App& app);
};

}  // namespace game::input::mode
