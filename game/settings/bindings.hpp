#pragma once
// The keyboard and mouse bindings of the player actions as the settings file keeps them: action
// key ("move_up") to key name ("W").

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/reflect/reflect.hpp"

namespace game::settings::bindings {

struct KeybindingsConfig {
  std::map<std::string, std::string> keyboard;

  // The 17 built-in bindings.
  static KeybindingsConfig defaults();

  static constexpr std::string_view type_name = "KeybindingsConfig";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("keyboard", &KeybindingsConfig::keyboard)}; }
  bool operator==(const KeybindingsConfig&) const = default;
};

}  // namespace game::settings::bindings
