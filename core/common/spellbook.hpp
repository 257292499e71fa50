#pragma once
// The learned spells of a player or monster, in slot order, and the slot chosen for casting.

#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/reflect/reflect.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::common {

// One spellbook entry.
struct Spell {
  uint32_t id = 0;   // position in SpellDefinitions
  uint32_t lvl = 0;  // the level the spell has been learned to
  engine::Timer cd;  // cooldown, one-shot
  bool incd = false;  // cooling down

  bool operator==(const Spell&) const = default;

  static constexpr std::string_view type_name = "Spell";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &Spell::id), r::field("lvl", &Spell::lvl), r::field("cd", &Spell::cd),
                      r::field("incd", &Spell::incd)};
  }
};

struct Spellbook {
  std::vector<Spell> list;
  // Not kept in range by the selection rules: an index at or past the end selects no spell.
  uint64_t selected = 0;

  const Spell* selected_spell() const { return selected < list.size() ? &list[selected] : nullptr; }
  Spell* selected_spell() { return selected < list.size() ? &list[selected] : nullptr; }

  bool operator==(const Spellbook&) const = default;

  static constexpr std::string_view type_name = "Spellbook";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("list", &Spellbook::list), r::field("selected", &Spellbook::selected)};
  }
};

}  // namespace mechanics_core::common
