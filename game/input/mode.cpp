/*
 * Requests changes of the ActiveInput state from each frame's device events. The two watchers
 * complement each other: in either mode one looks for a reason to leave it while the other drains
 * its own reader. The plugin sets the starting mode and registers both.
 */
#include "game/input/mode.hpp"

#include "engine/log/log.hpp"

namespace game::input::mode {
namespace {
inline constexpr engine::log::Logger logger{"game::input::mode"};
}

void activate_gamepad(const engine::State<ActiveInput>& mode,
                      engine::EventReader<engine::input::GamepadEvent> gamepad_events,
                      engine::NextState<ActiveInput>& next) {
  if (mode.get() != ActiveInput::MouseKeyboard) {
    gamepad_events.clear();
    return;
  }
  while (const engine::input::GamepadEvent* event = gamepad_events.next()) {
    if (!event->is_input()) continue;  // arrivals and departures do not count
    logger.info("Switching to gamepad input");
    next.set(ActiveInput::Gamepad);
    return;
  }
}

void activate_mkb(const engine::State<ActiveInput>& mode, engine::EventReader<engine::input::KeyboardInput> key_events,
                  engine::NextState<ActiveInput>& next) {
  if (mode.get() != ActiveInput::Gamepad) {
    key_events.clear();
    return;
  }
  // The event's contents are not looked at, so a key release switches as well as a press. Several
  // events in one frame request the same mode again, and the loop leaves none unread.
  for ([[maybe_unused]] const engine::input::KeyboardInput& event : key_events.read()) {
    logger.info("Switching to mouse and keyboard input");
    next.set(ActiveInput::MouseKeyboard);
  }
}

void InputModeManagerPlugin::build(engine::App& app) {
  app.insert_state(ActiveInput::MouseKeyboard);
  app.add_systems(engine::Update, activate_gamepad);
  app.add_systems(engine::Update, activate_mkb);
}

}  // namespace game::input::mode
