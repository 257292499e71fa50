#pragma once
// SpellBar: the local player's spells as the central HUD shows them, kept in step with his
// spellbook by the HUD. The selected spell's range preview of the drawn world reads it too.

#include <imgui.h>

#include <cstddef>
#include <vector>

#include "core/spell/definition.hpp"

namespace game::ui::hud::center {

struct SpellSlot {
  ImTextureID icon = nullptr;                      // the spell's icon in the GUI
  mechanics_core::spell::SpellDefinition definition;  // the spell's base values as loaded
  float cooldown_remaining = 0.0f;                 // seconds
  bool is_on_cooldown = false;
};

struct SpellBar {
  std::vector<SpellSlot> slots;  // in the spellbook's order
  std::size_t selected = 0;      // the spellbook's selected index, copied unchanged
};

}  // namespace game::ui::hud::center
