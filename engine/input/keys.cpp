/*
 * Turns input codes into names for debug text, appending to the caller's string. Keys in
 * contiguous runs get their names by arithmetic on the code, other keys by table search, and the
 * rest print as a number. Mouse buttons, gamepad buttons and axes use their enum value as an index
 * into a name list, with a question mark when it is out of range.
 */
#include "engine/input/keys.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

namespace engine::input {
namespace {

// Searched from front to back, so the order is free, but the declared size must match the entries:
// a larger size would add blank pairs with code 0.
constexpr std::array<std::pair<KeyCode, std::string_view>, 40> kNamedKeys{{
    {KeyCode::Enter, "Enter"},
    {KeyCode::Escape, "Escape"},
    {KeyCode::Backspace, "Backspace"},
    {KeyCode::Tab, "Tab"},
    {KeyCode::Space, "Space"},
    {KeyCode::Minus, "Minus"},
    {KeyCode::Equal, "Equal"},
    {KeyCode::BracketLeft, "BracketLeft"},
    {KeyCode::BracketRight, "BracketRight"},
    {KeyCode::Backslash, "Backslash"},
    {KeyCode::Semicolon, "Semicolon"},
    {KeyCode::Quote, "Quote"},
    {KeyCode::Backquote, "Backquote"},
    {KeyCode::Comma, "Comma"},
    {KeyCode::Period, "Period"},
    {KeyCode::Slash, "Slash"},
    {KeyCode::CapsLock, "CapsLock"},
    {KeyCode::PrintScreen, "PrintScreen"},
    {KeyCode::ScrollLock, "ScrollLock"},
    {KeyCode::Pause, "Pause"},
    {KeyCode::Insert, "Insert"},
    {KeyCode::Home, "Home"},
    {KeyCode::PageUp, "PageUp"},
    {KeyCode::Delete, "Delete"},
    {KeyCode::End, "End"},
    {KeyCode::PageDown, "PageDown"},
    {KeyCode::ArrowRight, "ArrowRight"},
    {KeyCode::ArrowLeft, "ArrowLeft"},
    {KeyCode::ArrowDown, "ArrowDown"},
    {KeyCode::ArrowUp, "ArrowUp"},
    {KeyCode::NumLock, "NumLock"},
    {KeyCode::NumpadEnter, "NumpadEnter"},
    {KeyCode::ControlLeft, "ControlLeft"},
    {KeyCode::ShiftLeft, "ShiftLeft"},
    {KeyCode::AltLeft, "AltLeft"},
    {KeyCode::SuperLeft, "SuperLeft"},
    {KeyCode::ControlRight, "ControlRight"},
    {KeyCode::ShiftRight, "ShiftRight"},
    {KeyCode::AltRight, "AltRight"},
    {KeyCode::SuperRight, "SuperRight"},
}};

}  // namespace

void debug_fmt(std::string& out, const KeyCode& key) {
  const auto v = static_cast<uint16_t>(key);
  // Relies on A to Z having consecutive codes: W is 26, and 26 - 4 = 22 steps from 'A' gives 'W'.
  if (v >= static_cast<uint16_t>(KeyCode::A) && v <= static_cast<uint16_t>(KeyCode::Z)) {
    out += static_cast<char>('A' + (v - static_cast<uint16_t>(KeyCode::A)));
    return;
  }
  if (v >= static_cast<uint16_t>(KeyCode::Digit1) && v <= static_cast<uint16_t>(KeyCode::Digit0)) {
    out += "Digit";
    // Digit0 follows Digit9 in code order, so it needs its own case: 39 - 30 = 9 steps from '1'
    // would give ':'.
    out += static_cast<char>(key == KeyCode::Digit0 ? '0' : '1' + (v - static_cast<uint16_t>(KeyCode::Digit1)));
    return;
  }
  if (v >= static_cast<uint16_t>(KeyCode::F1) && v <= static_cast<uint16_t>(KeyCode::F12)) {
    // F12 is 69, and 69 - 58 + 1 gives 12.
    out += fmt::format("F{}", v - static_cast<uint16_t>(KeyCode::F1) + 1);
    return;
  }
  if (v >= static_cast<uint16_t>(KeyCode::Numpad1) && v <= static_cast<uint16_t>(KeyCode::Numpad0)) {
    out += "Numpad";
    // Numpad0 also comes last in its run, after Numpad9, hence the same special case.
    out += static_cast<char>(key == KeyCode::Numpad0 ? '0' : '1' + (v - static_cast<uint16_t>(KeyCode::Numpad1)));
    return;
  }
  for (const auto& [named, name] : kNamedKeys) {
    if (named == key) {
      out += name;
      return;
    }
  }
  out += fmt::format("Key({})", v);
}

void debug_fmt(std::string& out, const MouseButton& button) {
  // Must follow the order of MouseButton, since the value is the index: Back is 3 and prints
  // "MouseBack".
  constexpr std::array<std::string_view, 5> kNames{"Left", "Right", "Middle", "Back", "Forward"};
  const auto i = static_cast<std::size_t>(button);
  out += "Mouse";
  out += i < kNames.size() ? kNames[i] : "?";
}

void debug_fmt(std::string& out, const GamepadButton& button) {
  // Must follow the order of GamepadButton. A button inserted in the middle of the enum alone
  // would shift the later names without a compile error.
  constexpr std::array<std::string_view, 17> kNames{
      "South",  "East",  "West", "North",     "LeftTrigger", "RightTrigger", "LeftTrigger2", "RightTrigger2", "Select",
      "Start",  "Mode",  "LeftThumb", "RightThumb", "DPadUp", "DPadDown", "DPadLeft", "DPadRight"};
  const auto i = static_cast<std::size_t>(button);
  out += i < kNames.size() ? kNames[i] : "?";
}

void debug_fmt(std::string& out, const GamepadAxis& axis) {
  // Same rule, in the order of GamepadAxis.
  constexpr std::array<std::string_view, 4> kNames{"LeftStickX", "LeftStickY", "RightStickX", "RightStickY"};
  const auto i = static_cast<std::size_t>(axis);
  out += i < kNames.size() ? kNames[i] : "?";
}

}  // namespace engine::input
