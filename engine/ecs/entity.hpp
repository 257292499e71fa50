#pragma once
// Entity handles: a 32-bit index into the world's entity table plus a generation (>= 1) that is
// raised each time the index is reused, so a stale handle never names a newer entity.

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace engine {

struct Entity {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 only in the null handle, which never names a live entity

  static constexpr Entity null() { return {}; }
  constexpr bool is_null() const { return generation == 0; }

  // generation * 2^32 + index: the entity's code on the wire and in logs.
  constexpr uint64_t to_bits() const { return (uint64_t{generation} << 32) | index; }
  // Codes below 2^32 carry generation 0 and name no entity.
  static constexpr std::optional<Entity> from_bits(uint64_t bits) {
    if (bits < (uint64_t{1} << 32)) return std::nullopt;
    return Entity{static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
  }

  friend constexpr bool operator==(Entity, Entity) = default;
  // Orders by code, for use as a map key; this is not the spawn order.
  friend constexpr auto operator<=>(Entity a, Entity b) { return a.to_bits() <=> b.to_bits(); }
};

// Debug text (engine/fmt/debug.hpp): index "v" generation, "3v1".
inline void debug_fmt(std::string& out, Entity e) { fmt::format_to(std::back_inserter(out), "{}v{}", e.index, e.generation); }

}  // namespace engine

template <>
struct std::hash<engine::Entity> {
  std::size_t operator()(engine::Entity e) const noexcept { return std::hash<uint64_t>{}(e.to_bits()); }
};

// "{}" and "{:?}" both print index "v" generation: "3v1".
template <>
struct fmt::formatter<engine::Entity> {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '?') ++it;
    return it;
  }
  template <class Ctx>
  auto format(engine::Entity e, Ctx& ctx) const {
    return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
  }
};
