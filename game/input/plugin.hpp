#pragma once
// InputsPlugin: the client's input. The mapping layer for the player's actions (the local devices
// drive the local player's action state), the mouse and stick facing's memory, the input mode,
// the action diffs, the key bindings from the settings, and the fixed-step systems that turn the
// local player's actions into client events while connected, behind their HUD and mode gates:
//
//   not Typing      movement, dash, meditation, spell selection, item use
//   not Hovering    melee, block
//   MouseKeyboard   facing the mouse cursor       Gamepad   facing the right stick
//
// While a text field of the GUI has the keyboard, keys drive no action at all (the mouse and the
// gamepad still do), so typed letters never walk, dash or drink potions.

#include "engine/app/app.hpp"

namespace game::input {

struct InputsPlugin {
  void build(engine::App& app);
};

}  // namespace game::input
