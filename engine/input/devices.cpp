/*
 * Turns the frame's device events into device state, then answers what a binding reads from that
 * state. Events are folded in one pass: keys and mouse buttons directly, gamepad values through
 * clamping and thresholds that decide both the stored state and whether a GamepadEvent goes out.
 * The pass ends by updating the set of held-back keys, which needs this frame's key state. The
 * read functions change nothing and see captured keys as up through the KeyboardView in
 * DeviceView, so they must run after the pass.
 */
#include "engine/input/devices.hpp"

#include <algorithm>

#include "engine/input/plugin.hpp"
#include "engine/input/sdl.hpp"

namespace engine::input {
namespace {

bool is_analog_trigger(GamepadButton b) { return b == GamepadButton::LeftTrigger2 || b == GamepadButton::RightTrigger2; }

// Keeps two things in step: the pressed state, with its edges, and the last reported value. An
// event goes out when either changes.
void apply_button(GamepadState& pad, Gamepad gamepad, GamepadButton button, float value, const GamepadSettings& settings,
                  EventWriter<GamepadEvent>& out) {
  if (!(value >= 0.0f)) value = 0.0f;  // NaN and negatives read as released
  value = std::min(value, 1.0f);
  const bool was = pad.buttons.pressed(button);
  bool now = was;
  if (is_analog_trigger(button)) {
    // The gap between the thresholds stops a trigger from flickering. With the defaults, 0.70 on
    // the way up is still released, but 0.70 after 0.80 stays pressed.
    if (!was && value >= settings.buttons.press_threshold) now = true;
    if (was && value < settings.buttons.release_threshold) now = false;
  } else {
    now = value >= 0.5f;
  }
  float& stored = pad.button_values[button];
  // The comparison is with the last value sent, so slow drift adds up: from 0.500, 0.506 is
  // dropped and 0.512 is sent. The ends are exempt, so 0.995 to 1.0 is still reported.
  const bool moved = std::fabs(value - stored) >= settings.axes.threshold || ((value == 0.0f || value == 1.0f) && value != stored);
  if (now != was) {
    if (now) {
      pad.buttons.press(button);
    } else {
      pad.buttons.release(button);
    }
  }
  if (moved || now != was) {
    stored = value;
    out.send(GamepadEvent{gamepad, GamepadEvent::ButtonChanged{button, value}});
  }
}

void apply_axis(GamepadState& pad, Gamepad gamepad, GamepadAxis axis, float raw, const GamepadSettings& settings,
                EventWriter<GamepadEvent>& out) {
  const float value = settings.axes.filter(raw);
  float& stored = pad.axes[static_cast<std::size_t>(axis)];
  // Without this exemption a large threshold could leave a stick off centre: at 0.1, a return from
  // 0.06 to 0 would be dropped.
  const bool at_end = value == 0.0f || value == 1.0f || value == -1.0f;
  if (std::fabs(value - stored) >= settings.axes.threshold || (at_end && value != stored)) {
    stored = value;
    out.send(GamepadEvent{gamepad, GamepadEvent::AxisChanged{axis, value}});
  }
}

}  // namespace

void update_devices(ResMut<ButtonInput<KeyCode>> keys, ResMut<ButtonInput<MouseButton>> mouse, ResMut<Gamepads> gamepads,
                    ResMut<SwallowedKeys> swallowed, ResMut<KeyboardCapture> capture, Res<GamepadSettings> settings,
                    EventReader<KeyboardInput> key_events, EventReader<MouseButtonInput> mouse_events,
                    EventReader<RawGamepadEvent> raw_gamepad_events, EventWriter<GamepadEvent> gamepad_events) {
  // Must come before the events are applied, or this frame's own edges would be wiped.
  keys->begin_frame();
  mouse->begin_frame();
  for (auto& [id, pad] : gamepads->connected) pad.buttons.begin_frame();

  for (const KeyboardInput& e : key_events.read()) {
    if (e.pressed) {
      keys->press(e.key);
    } else {
      keys->release(e.key);
    }
  }
  for (const MouseButtonInput& e : mouse_events.read()) {
    if (e.pressed) {
      mouse->press(e.button);
    } else {
      mouse->release(e.button);
    }
  }
  for (const RawGamepadEvent& e : raw_gamepad_events.read()) {
    if (std::holds_alternative<RawGamepadEvent::Connected>(e.kind)) {
      // A repeated arrival keeps the existing state and sends no second event.
      if (gamepads->connected.try_emplace(e.gamepad).second) {
        gamepad_events.send(GamepadEvent{e.gamepad, GamepadEvent::Connection{true}});
      }
      continue;
    }
    if (std::holds_alternative<RawGamepadEvent::Disconnected>(e.kind)) {
      // Erasing drops the buttons and axes too, so a gamepad that returns starts at rest.
      if (gamepads->connected.erase(e.gamepad) > 0) {
        gamepad_events.send(GamepadEvent{e.gamepad, GamepadEvent::Connection{false}});
      }
      continue;
    }
    auto pad = gamepads->connected.find(e.gamepad);
    if (pad == gamepads->connected.end()) continue;  // a gamepad that never arrived
    if (const auto* b = std::get_if<RawGamepadEvent::Button>(&e.kind)) {
      apply_button(pad->second, e.gamepad, b->button, b->value, *settings, gamepad_events);
    } else if (const auto* a = std::get_if<RawGamepadEvent::Axis>(&e.kind)) {
      apply_axis(pad->second, e.gamepad, a->axis, a->value, *settings, gamepad_events);
    }
  }

  // Keys held back while something else has the keyboard, until they come up.
  std::set<KeyCode>& held_back = swallowed->keys;
  // Read before the request is cleared, so a request made since the last run counts for this
  // frame.
  const bool captured = capture->captured();
  capture->requested = false;
  if (captured) {
    // Includes keys that were already down when the capture began, so actions they hold are
    // released.
    for (KeyCode k : keys->get_pressed()) held_back.insert(k);
    // Catches a key tapped inside the frame, which is no longer in the pressed set.
    for (KeyCode k : keys->get_just_pressed()) held_back.insert(k);
  } else {
    // The just_released test frees a key that came up and went down again in one frame: it ends
    // pressed, but the new press belongs to the game.
    std::erase_if(held_back, [&](KeyCode k) { return !keys->pressed(k) || keys->just_released(k); });
  }
}

ButtonReading read_button(const DeviceView& devices, const ButtonBinding& binding) {
  ButtonReading r;
  if (const auto* key = std::get_if<KeyCode>(&binding)) {
    const KeyboardView& k = devices.keys;
    r = {k.pressed(*key), k.tapped(*key), k.pressed_again(*key), k.held_throughout(*key)};
  } else if (const auto* button = std::get_if<MouseButton>(&binding)) {
    const auto& m = devices.mouse;
    r = {m.pressed(*button), m.tapped(*button), m.pressed_again(*button),
         m.pressed_at_frame_start(*button) && m.pressed(*button) && !m.just_released(*button)};
  } else {
    const GamepadButton pad_button = std::get<GamepadButton>(binding);
    // Each flag is combined across gamepads on its own, so one pad can set pressed_again while
    // another sets held_throughout. update_action then sees the button as never let go. With no
    // gamepad all flags stay false.
    for (const auto& [id, pad] : devices.gamepads.connected) {
      const auto& b = pad.buttons;
      r.pressed |= b.pressed(pad_button);
      r.tapped |= b.tapped(pad_button);
      r.pressed_again |= b.pressed_again(pad_button);
      r.held_throughout |= b.pressed_at_frame_start(pad_button) && b.pressed(pad_button) && !b.just_released(pad_button);
    }
  }
  return r;
}

Vec2 read_dual_axis(const DeviceView& devices, const DualAxisBinding& binding) {
  if (const auto* stick = std::get_if<GamepadStick>(&binding)) {
    Vec2 best = Vec2::zero();
    for (const auto& [id, pad] : devices.gamepads.connected) {
      const Vec2 v{pad.axis(stick->x), pad.axis(stick->y)};
      // Both axes come from the same gamepad. (0, 0.6) beats (0.3, 0.4), since 0.36 exceeds 0.25;
      // a tie keeps the lower id.
      if (v.length_squared() > best.length_squared()) best = v;
    }
    return best;
  }
  const auto& pad = std::get<VirtualDPad>(binding);
  auto down = [&](const ButtonBinding& b) { return read_button(devices, b).pressed ? 1.0f : 0.0f; };
  // Opposite buttons cancel to 0, and a diagonal gives (1, 1), which is not scaled to unit length.
  return {down(pad.right) - down(pad.left), down(pad.up) - down(pad.down)};
}

// Registers the six resources and four events that update_devices takes as parameters.
void InputPlugin::build(App& app) {
  app.init_resource<ButtonInput<KeyCode>>();
  app.init_resource<ButtonInput<MouseButton>>();
  app.init_resource<Gamepads>();
  app.init_resource<GamepadSettings>();
  app.init_resource<KeyboardCapture>();
  app.init_resource<SwallowedKeys>();
  app.add_event<KeyboardInput>();
  app.add_event<MouseButtonInput>();
  app.add_event<RawGamepadEvent>();
  app.add_event<GamepadEvent>();
  app.add_systems(PreUpdate, update_devices);
  add_sdl_input(app);
}

}  // namespace engine::input
