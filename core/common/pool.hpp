#pragma once
// The three resource pools (health, mana, stamina) and the rules every feature follows when it
// changes them: costs are checked before they are paid, gains saturate and stop at the maximum.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "engine/math/numeric.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::common {

struct Pool {
  uint32_t current = 0;
  uint32_t regen = 0;  // base regeneration rate
  uint32_t max = 0;
  // Regeneration progress carried between steps, in rate-milliseconds. Run-time state only: it is
  // not part of any encoded form, so a decoded pool has it 0.
  uint32_t regen_accumulator = 0;

  // Pays `cost` when `current` covers it; otherwise changes nothing and refuses.
  constexpr bool try_spend(uint32_t cost) {
    if (current < cost) return false;
    current -= cost;
    return true;
  }

  // Adds `amount` (saturating at the largest u32), then caps at `max`.
  constexpr void regenerate(uint32_t amount) {
    current = engine::saturating_add(current, amount);
    if (current > max) current = max;
  }

  // Sets a new maximum; `current` rises by as much as the new maximum exceeds the old one.
  constexpr void set_max(uint32_t new_max) {
    if (new_max > max) current = engine::saturating_add(current, new_max - max);
    max = new_max;
  }

  constexpr void refill() { current = max; }

  bool operator==(const Pool&) const = default;

  static constexpr std::string_view type_name = "Pool";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("current", &Pool::current), r::field("regen", &Pool::regen),
                      r::field("max", &Pool::max)};
  }
};

// The pools as components. Each is a `Pool` with the same four fields and the same encoding.
struct Health : Pool {
  static constexpr std::string_view type_name = "Health";
};
struct Mana : Pool {
  static constexpr std::string_view type_name = "Mana";
};
struct Stamina : Pool {
  static constexpr std::string_view type_name = "Stamina";
};

enum class PoolKind : uint8_t { Health, Mana, Stamina };

constexpr auto describe(PoolKind) {
  return engine::reflect::enumeration<PoolKind>(
      "PoolKind", {{"Health", PoolKind::Health}, {"Mana", PoolKind::Mana}, {"Stamina", PoolKind::Stamina}});
}

}  // namespace mechanics_core::common
