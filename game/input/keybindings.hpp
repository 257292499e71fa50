#pragma once
// Key bindings: the key names of the settings file, binding a named key to an action, and the
// system that gives the local player the input map of the settings.
//
// Key names (exact, case-sensitive): "0".."9" the digit row, "A".."Z" the letters, "Tab", "Space",
// "Enter", "Escape", "AltLeft", "AltRight", "ShiftLeft", "ShiftRight", "ControlLeft",
// "ControlRight"; and for button actions "MouseLeft", "MouseRight", "MouseMiddle". Any other text
// means Space.

#include <optional>
#include <string>
#include <string_view>

#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/action_state.hpp"
#include "engine/input/keys.hpp"
#include "game/input/mapping.hpp"
#include "game/settings/settings.hpp"

namespace game::input {

// The key of a key name; Space for every text that names none (mouse names included).
engine::input::KeyCode string_to_keycode(std::string_view name);

// The name of a key as the settings screen captures it (the GUI's own keys: letters, digits,
// Tab, Space, Enter, Escape); none for any other key.
std::optional<std::string> keycode_to_string(engine::input::KeyCode key);

// Adds one button binding of a named key or mouse button to the action. A dual-axis action takes
// none: the map logs an error and adds nothing.
void insert_action_binding(mapping::PlayerInputMap& map, const mapping::PlayerAction& action, std::string_view key_name);

using PlayerActionState = engine::input::ActionState<mapping::PlayerAction>;

// Each frame while the settings exist: the local player gets the settings' input map (with a
// fresh action state) the first time, and the map again after each change of the settings.
void apply_keybindings_to_player(
    engine::Commands commands, engine::Res<settings::PersistedSettings> settings,
    engine::Query<engine::Entity, const mapping::PlayerInputMap*,
                  engine::With<mechanics_core::network::LocalPlayer>, engine::With<mechanics_core::player::Player>>
        players);

}  // namespace game::input
