/*
 * Translates between key names and key codes and builds the local player's input map from the
 * settings. create_input_map reads the keyboard table, binds movement as one four-key axis and the
 * other actions one by one through insert_action_binding, then adds the fixed gamepad bindings.
 * apply_keybindings_to_player puts the result on the player when the map is missing or the
 * settings have changed.
 */
#include "game/input/keybindings.hpp"

#include <array>
#include <utility>

#include "engine/log/log.hpp"

namespace game::input {
namespace {

inline constexpr engine::log::Logger logger{"game::input"};

using engine::input::KeyCode;
using engine::input::MouseButton;
using mapping::PlayerAction;

// Used only from name to key. The reverse function has its own shorter list, so the Alt, Shift and
// Control names can be read but are never produced.
constexpr std::array<std::pair<std::string_view, KeyCode>, 10> kNamedKeys{{
    {"Tab", KeyCode::Tab},
    {"Space", KeyCode::Space},
    {"Enter", KeyCode::Enter},
    {"Escape", KeyCode::Escape},
    {"AltLeft", KeyCode::AltLeft},
    {"AltRight", KeyCode::AltRight},
    {"ShiftLeft", KeyCode::ShiftLeft},
    {"ShiftRight", KeyCode::ShiftRight},
    {"ControlLeft", KeyCode::ControlLeft},
    {"ControlRight", KeyCode::ControlRight},
}};

// Expects a character from '0' to '9'. Digit1 to Digit9 must be consecutive in the enum, so '7'
// gives Digit1 + 6; Digit0 is handled apart and may stand anywhere.
KeyCode digit_key(char digit) {
  if (digit == '0') return KeyCode::Digit0;
  return static_cast<KeyCode>(static_cast<uint16_t>(KeyCode::Digit1) + (digit - '1'));
}

// The action of an action key of the settings file (the four movement keys are not here).
std::optional<PlayerAction> action_of(std::string_view key) {
  // Spells count from zero and slots from one: "spell_1" selects spell 0, but "slot_1" uses slot
  // 1.
  static const std::array<std::pair<std::string_view, PlayerAction>, 13> kActions{{
      {"dash", PlayerAction::dash()},
      {"meditate", PlayerAction::meditate()},
      {"melee", PlayerAction::melee()},
      {"block", PlayerAction::block()},
      {"ability", PlayerAction::ability()},
      {"spell_1", PlayerAction::spell_select(0)},
      {"spell_2", PlayerAction::spell_select(1)},
      {"spell_3", PlayerAction::spell_select(2)},
      {"spell_4", PlayerAction::spell_select(3)},
      {"slot_1", PlayerAction::use_slot(1)},
      {"slot_2", PlayerAction::use_slot(2)},
      {"slot_3", PlayerAction::use_slot(3)},
      {"slot_4", PlayerAction::use_slot(4)},
  }};
  for (const auto& [name, action] : kActions) {
    if (name == key) return action;
  }
  // Movement keys and unknown names end here, and create_input_map then skips them.
  return std::nullopt;
}

}  // namespace

KeyCode string_to_keycode(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    // Relies on A to Z being consecutive in the enum: 'C' gives A + 2. A lower-case letter matches
    // nothing here or in the table and ends as Space.
    if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(static_cast<uint16_t>(KeyCode::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return digit_key(c);
  }
  for (const auto& [text, key] : kNamedKeys) {
    if (text == name) return key;
  }
  return KeyCode::Space;
}

// For letters and digits this reverses string_to_keycode by the same offsets, so a captured key
// can be stored and read back unchanged.
std::optional<std::string> keycode_to_string(KeyCode key) {
  const auto v = static_cast<uint16_t>(key);
  if (v >= static_cast<uint16_t>(KeyCode::A) && v <= static_cast<uint16_t>(KeyCode::Z)) {
    return std::string(1, static_cast<char>('A' + (v - static_cast<uint16_t>(KeyCode::A))));
  }
  if (key == KeyCode::Digit0) return "0";
  if (v >= static_cast<uint16_t>(KeyCode::Digit1) && v <= static_cast<uint16_t>(KeyCode::Digit9)) {
    return std::string(1, static_cast<char>('1' + (v - static_cast<uint16_t>(KeyCode::Digit1))));
  }
  switch (key) {
    case KeyCode::Escape: return "Escape";
    case KeyCode::Tab: return "Tab";
    case KeyCode::Enter: return "Enter";
    case KeyCode::Space: return "Space";
    default: return std::nullopt;
  }
}

void insert_action_binding(mapping::PlayerInputMap& map, const PlayerAction& action, std::string_view key_name) {
  // A mouse name first comes out as Space and is then replaced, so the mouse checks must stay
  // after this line.
  engine::input::ButtonBinding binding = string_to_keycode(key_name);
  if (key_name == "MouseLeft") binding = MouseButton::Left;
  if (key_name == "MouseRight") binding = MouseButton::Right;
  if (key_name == "MouseMiddle") binding = MouseButton::Middle;
  (void)map.insert(action, binding);  // a refusal is logged by the map
}

void apply_keybindings_to_player(
    engine::Commands commands, engine::Res<settings::PersistedSettings> settings,
    engine::Query<engine::Entity, const mapping::PlayerInputMap*, engine::With<mechanics_core::network::LocalPlayer>,
                  engine::With<mechanics_core::player::Player>>
        players) {
  for (auto [entity, current] : players) {
    mapping::PlayerInputMap built = settings->get().create_input_map();
    // A null pointer means the player has no map yet. Only this branch adds an action state; a
    // later settings change replaces the map alone and leaves the existing state in place.
    if (!current) {
      logger.info("Adding keybindings to player entity");
      commands.entity(entity).insert(std::move(built), PlayerActionState{});
    } else if (settings.is_changed()) {
      logger.info("Updating keybindings from changed settings");
      commands.entity(entity).insert(std::move(built));
    }
  }
}

}  // namespace game::input

namespace game::settings {

// Builds a complete new map on each call, so a binding removed from the settings does not linger
// from an earlier map.
engine::input::InputMap<input::mapping::PlayerAction> Settings::create_input_map() const {
  using input::mapping::PlayerAction;
  input::mapping::PlayerInputMap map;
  const auto& keyboard = keybindings.keyboard;
  // With an empty keyboard table no key or mouse button is bound, not even a default one; the map
  // then holds gamepad bindings only.
  if (!keyboard.empty()) {
    auto up = keyboard.find("move_up");
    auto down = keyboard.find("move_down");
    auto left = keyboard.find("move_left");
    auto right = keyboard.find("move_right");
    // Movement is a single axis binding and needs all four directions. If one is missing, the
    // keyboard cannot move the player at all, while the other actions are still bound.
    if (up != keyboard.end() && down != keyboard.end() && left != keyboard.end() && right != keyboard.end()) {
      (void)map.insert_dual_axis(PlayerAction::move(),
                                 engine::input::VirtualDPad{input::string_to_keycode(up->second),
                                                            input::string_to_keycode(down->second),
                                                            input::string_to_keycode(left->second),
                                                            input::string_to_keycode(right->second)});
    }
    for (const auto& [key, name] : keyboard) {
      if (auto action = input::action_of(key)) input::insert_action_binding(map, *action, name);
    }
  }
  // Added whatever the table holds, so the gamepad works with any keyboard settings.
  input::mapping::add_gamepad_bindings(map);
  return map;
}

}  // namespace game::settings
