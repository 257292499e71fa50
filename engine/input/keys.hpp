#pragma once
// The physical inputs: keyboard keys, mouse buttons, gamepad buttons and gamepad axes.
//
// A KeyCode is a key's place on the keyboard, named after a US layout: its value is the USB HID
// usage of the key, which is also SDL's scancode, so every key SDL reports has a code (the named
// ones below are those the game and its tests speak of). Gamepad buttons and axes follow SDL's
// game controller layout: South/East/West/North are the face buttons by position, the triggers
// are buttons with an analog value, and the stick axes point right and up (y up).

#include <cstdint>
#include <string>

namespace engine::input {

enum class KeyCode : uint16_t {
  A = 4, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit1 = 30, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
  Enter = 40, Escape, Backspace, Tab, Space, Minus, Equal, BracketLeft, BracketRight, Backslash,
  Semicolon = 51, Quote, Backquote, Comma, Period, Slash, CapsLock,
  F1 = 58, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PrintScreen = 70, ScrollLock, Pause, Insert, Home, PageUp, Delete, End, PageDown,
  ArrowRight = 79, ArrowLeft, ArrowDown, ArrowUp,
  NumLock = 83, NumpadDivide, NumpadMultiply, NumpadSubtract, NumpadAdd, NumpadEnter,
  Numpad1 = 89, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9, Numpad0, NumpadDecimal,
  ControlLeft = 224, ShiftLeft, AltLeft, SuperLeft, ControlRight, ShiftRight, AltRight, SuperRight,
};

// The key's name ("KeyCode::Space" prints "Space"; an unnamed code prints "Key(100)").
void debug_fmt(std::string& out, const KeyCode& key);

enum class MouseButton : uint8_t { Left, Right, Middle, Back, Forward };

enum class GamepadButton : uint8_t {
  South,          // bottom face button
  East,           // right face button
  West,           // left face button
  North,          // top face button
  LeftTrigger,    // L1, the left shoulder button
  RightTrigger,   // R1, the right shoulder button
  LeftTrigger2,   // L2, the left analog trigger
  RightTrigger2,  // R2, the right analog trigger
  Select,
  Start,
  Mode,
  LeftThumb,
  RightThumb,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
};

enum class GamepadAxis : uint8_t { LeftStickX, LeftStickY, RightStickX, RightStickY };

void debug_fmt(std::string& out, const MouseButton& button);
void debug_fmt(std::string& out, const GamepadButton& button);
void debug_fmt(std::string& out, const GamepadAxis& axis);

// A gamepad, by the id the platform gave it when it arrived.
struct Gamepad {
  uint32_t id = 0;
  auto operator<=>(const Gamepad&) const = default;
};

}  // namespace engine::input
