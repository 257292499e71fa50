#pragma once
// The devices: what each key and button does this frame, the gamepads with their axes, and the
// device events they come from.
//
// The device events are the seam between the platform and the game: the SDL adapter (sdl.hpp)
// writes them from the window's events in First, tests write them directly, and update_devices
// (PreUpdate) folds them into the device resources:
//
//   KeyboardInput      a key went down or up (key repeats are not events)
//   MouseButtonInput   a mouse button went down or up
//   RawGamepadEvent    a gamepad arrived or left, or reports a button or axis value as it is
//
// From the raw gamepad values update_devices keeps each gamepad's state and writes GamepadEvent,
// the filtered form the game reads: a stick axis inside the dead zone reads 0 and beyond the live
// zone ±1; an axis change smaller than the change threshold is no event; an analog trigger is
// pressed from 0.75 and released below 0.65. These are the platform defaults (GamepadSettings);
// the game adds no processing of its own.

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/keys.hpp"
#include "engine/math/vec.hpp"

namespace engine::input {

// What each button did this frame: pressed now, went down, came up, and how it started the frame,
// so that a tap that starts and ends inside one frame is seen.
template <class T>
class ButtonInput {
 public:
  void press(T button) {
    if (pressed_.insert(button).second) just_pressed_.insert(button);
  }
  void release(T button) {
    if (pressed_.erase(button) > 0) just_released_.insert(button);
  }
  void release_all() {
    for (T button : pressed_) just_released_.insert(button);
    pressed_.clear();
  }
  // The start of a frame: forgets the last frame's edges.
  void begin_frame() {
    just_pressed_.clear();
    just_released_.clear();
    pressed_at_start_ = pressed_;
  }

  bool pressed(T button) const { return pressed_.contains(button); }
  bool just_pressed(T button) const { return just_pressed_.contains(button); }
  bool just_released(T button) const { return just_released_.contains(button); }
  bool pressed_at_frame_start(T button) const { return pressed_at_start_.contains(button); }
  // Went down and came up again inside this frame.
  bool tapped(T button) const { return !pressed_at_start_.contains(button) && just_pressed(button) && !pressed(button); }
  // Came up and went down again inside this frame.
  bool pressed_again(T button) const {
    return pressed_at_start_.contains(button) && just_released(button) && pressed(button);
  }
  const std::set<T>& get_pressed() const { return pressed_; }
  const std::set<T>& get_just_pressed() const { return just_pressed_; }

 private:
  std::set<T> pressed_;
  std::set<T> just_pressed_;
  std::set<T> just_released_;
  std::set<T> pressed_at_start_;
};

// ---- Device events -----------------------------------------------------------------------------

struct KeyboardInput {
  KeyCode key;
  bool pressed = false;
  bool operator==(const KeyboardInput&) const = default;
};

struct MouseButtonInput {
  MouseButton button;
  bool pressed = false;
  bool operator==(const MouseButtonInput&) const = default;
};

// The analog trigger axes of a controller report as the trigger buttons' values.
struct RawGamepadEvent {
  struct Connected {
    bool operator==(const Connected&) const = default;
  };
  struct Disconnected {
    bool operator==(const Disconnected&) const = default;
  };
  struct Button {
    GamepadButton button;
    float value = 0.0f;  // 0 or 1 for digital buttons, 0..1 for the triggers
    bool operator==(const Button&) const = default;
  };
  struct Axis {
    GamepadAxis axis;
    float value = 0.0f;  // -1..1, y up
    bool operator==(const Axis&) const = default;
  };

  Gamepad gamepad;
  std::variant<Connected, Disconnected, Button, Axis> kind;
  bool operator==(const RawGamepadEvent&) const = default;
};

// The game's gamepad events, after the platform's filtering.
struct GamepadEvent {
  struct Connection {
    bool connected = false;
    bool operator==(const Connection&) const = default;
  };
  struct ButtonChanged {
    GamepadButton button;
    float value = 0.0f;
    bool operator==(const ButtonChanged&) const = default;
  };
  struct AxisChanged {
    GamepadAxis axis;
    float value = 0.0f;
    bool operator==(const AxisChanged&) const = default;
  };

  Gamepad gamepad;
  std::variant<Connection, ButtonChanged, AxisChanged> kind;

  // A button or axis changed (not an arrival or departure).
  bool is_input() const { return !std::holds_alternative<Connection>(kind); }
  bool operator==(const GamepadEvent&) const = default;
};

// ---- Gamepads ----------------------------------------------------------------------------------

struct AxisSettings {
  float deadzone = 0.05f;   // |value| up to this reads 0
  float livezone = 0.95f;   // |value| from this reads ±1
  float threshold = 0.01f;  // a smaller change is no event

  float filter(float raw) const {
    if (!(std::fabs(raw) > deadzone)) return 0.0f;  // NaN reads 0
    if (raw >= livezone) return 1.0f;
    if (raw <= -livezone) return -1.0f;
    return raw;
  }
};

struct ButtonSettings {
  float press_threshold = 0.75f;
  float release_threshold = 0.65f;
};

// Resource: the filtering of every gamepad's values.
struct GamepadSettings {
  AxisSettings axes;
  ButtonSettings buttons;
};

struct GamepadState {
  ButtonInput<GamepadButton> buttons;
  std::map<GamepadButton, float> button_values;
  std::array<float, 4> axes{};  // by GamepadAxis

  float axis(GamepadAxis a) const { return axes[static_cast<std::size_t>(a)]; }
};

// Resource: the connected gamepads.
struct Gamepads {
  std::map<Gamepad, GamepadState> connected;

  const GamepadState* get(Gamepad g) const {
    auto it = connected.find(g);
    return it == connected.end() ? nullptr : &it->second;
  }
};

// ---- Keyboard capture --------------------------------------------------------------------------

// Resource: whether something other than the game has the keyboard this frame. While it does,
// keys drive no action; a key that went down meanwhile drives none until it has come up.
//   text_field  a text field of the GUI has the keyboard (kept up to date by the client)
//   requested   a screen that takes keys itself (a key capture) sets it in every frame it wants
//               them; update_devices clears it once read, so it lapses a frame after the last ask
struct KeyboardCapture {
  bool text_field = false;
  bool requested = false;
  bool captured() const { return text_field || requested; }
};

// The keyboard as actions see it: captured keys read as up.
class KeyboardView {
 public:
  KeyboardView(const ButtonInput<KeyCode>& keys, const std::set<KeyCode>& swallowed) : keys_(&keys), swallowed_(&swallowed) {}
  bool pressed(KeyCode k) const { return !swallowed_->contains(k) && keys_->pressed(k); }
  bool just_pressed(KeyCode k) const { return !swallowed_->contains(k) && keys_->just_pressed(k); }
  bool just_released(KeyCode k) const { return !swallowed_->contains(k) && keys_->just_released(k); }
  bool tapped(KeyCode k) const { return !swallowed_->contains(k) && keys_->tapped(k); }
  bool pressed_again(KeyCode k) const { return !swallowed_->contains(k) && keys_->pressed_again(k); }
  bool held_throughout(KeyCode k) const {
    return !swallowed_->contains(k) && keys_->pressed_at_frame_start(k) && keys_->pressed(k) && !keys_->just_released(k);
  }

 private:
  const ButtonInput<KeyCode>* keys_;
  const std::set<KeyCode>* swallowed_;
};

// Resource: the keys held back from the game (see KeyboardCapture), kept by update_devices.
struct SwallowedKeys {
  std::set<KeyCode> keys;
};

// ---- Plugin ------------------------------------------------------------------------------------

// The device resources and events, update_devices in PreUpdate, and the SDL adapter in First
// (which does nothing until SDL's video is up, so headless apps and tests have no SDL input).
struct InputPlugin {
  void build(App& app);
};

// PreUpdate: the frame's device events into the device resources, and the filtered gamepad events.
void update_devices(ResMut<ButtonInput<KeyCode>> keys, ResMut<ButtonInput<MouseButton>> mouse,
                    ResMut<Gamepads> gamepads, ResMut<SwallowedKeys> swallowed, ResMut<KeyboardCapture> capture,
                    Res<GamepadSettings> settings, EventReader<KeyboardInput> key_events,
                    EventReader<MouseButtonInput> mouse_events, EventReader<RawGamepadEvent> raw_gamepad_events,
                    EventWriter<GamepadEvent> gamepad_events);

}  // namespace engine::input
