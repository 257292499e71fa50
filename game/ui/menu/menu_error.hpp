#pragma once
// MenuErrorEvent: an error for the main menu to show. A lost connection comes back as Network
// with its reason (the disconnected dialog); InvalidResponse goes to the menu's error line.

#include <cstdint>
#include <string>

namespace game::ui::menu {

struct MenuErrorEvent {
  enum class Kind : uint8_t { Network, InvalidResponse };
  Kind kind = Kind::Network;
  std::string text;

  static MenuErrorEvent network(std::string text) { return {Kind::Network, std::move(text)}; }
  static MenuErrorEvent invalid_response(std::string text) { return {Kind::InvalidResponse, std::move(text)}; }
};

}  // namespace game::ui::menu
