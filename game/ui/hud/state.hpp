#pragma once
// HudState: what the HUD is doing with the player's keyboard and mouse. Typing while the chat's
// input line is open, Hovering while the pointer is over a HUD window, Normal otherwise. Input
// gates movement and item keys on "not Typing" and melee and block on "not Hovering".

#include <cstdint>

#include "engine/reflect/reflect.hpp"

namespace game::ui::hud {

enum class HudState : uint8_t { Normal, Typing, Hovering };

constexpr auto describe(HudState) {
  using enum HudState;
  return engine::reflect::enumeration<HudState>("HudState",
                                                {{"Normal", Normal}, {"Typing", Typing}, {"Hovering", Hovering}});
}

}  // namespace game::ui::hud
