/*
 * Holds the value that selects the menu screen, with a table that pairs its enumerators with text
 * names.
 */
#pragma once
// MenuState: which menu screen is shown.

#include <cstdint>

#include "engine/reflect/reflect.hpp"

namespace game::ui::menu {

enum class MenuState : uint8_t { None, Lobby, CharacterCreation, MainMenu, Settings };

constexpr auto describe(MenuState) {
  using enum MenuState;
  // The pairs are written by hand, so a new enumerator needs its own entry here.
  return engine::reflect::enumeration<MenuState>("MenuState", {{"None", None},
                                                               {"Lobby", Lobby},
                                                               {"CharacterCreation", CharacterCreation},
                                                               {"MainMenu", MainMenu},
                                                               {"Settings", Settings}});
}

}  // namespace game::ui::menu
