/*
 * Appends debug text for bindings to the caller's string, handing each button to the printer for
 * its own type.
 */
#include "engine/input/input_map.hpp"

namespace engine::input {

void debug_fmt(std::string& out, const ButtonBinding& binding) {
  std::visit([&](const auto& b) { debug_to(out, b); }, binding);
}

void debug_fmt(std::string& out, const DualAxisBinding& binding) {
  if (const auto* stick = std::get_if<GamepadStick>(&binding)) {
    // Only the x axis picks the name; y is not checked.
    out += stick->x == GamepadAxis::LeftStickX ? "LeftStick" : stick->x == GamepadAxis::RightStickX ? "RightStick" : "Stick";
    return;
  }
  // The order is up, down, left, right, as in the struct.
  const auto& pad = std::get<VirtualDPad>(binding);
  out += "VirtualDPad(";
  debug_to(out, pad.up);
  out += ", ";
  debug_to(out, pad.down);
  out += ", ";
  debug_to(out, pad.left);
  out += ", ";
  debug_to(out, pad.right);
  out += ")";
}

}  // namespace engine::input
