#pragma once
// The events of the buff feature.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/ecs/entity.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::buff {

// Server event: a player took a ground buff, at the player's position; to the clients of its map.
struct BuffPickupEvent {
  uint64_t buff_id = 0;
  uint32_t def_id = 0;
  uint64_t player_id = 0;
  engine::Vec2 position;
  bool operator==(const BuffPickupEvent&) const = default;
  static constexpr std::string_view type_name = "BuffPickupEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("buff_id", &BuffPickupEvent::buff_id), r::field("def_id", &BuffPickupEvent::def_id),
                      r::field("player_id", &BuffPickupEvent::player_id),
                      r::field("position", &BuffPickupEvent::position)};
  }
};

// Server event: a player's buff ended; to the clients of its map.
struct BuffExpiredEvent {
  uint64_t player_id = 0;
  uint32_t def_id = 0;
  bool operator==(const BuffExpiredEvent&) const = default;
  static constexpr std::string_view type_name = "BuffExpiredEvent";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("player_id", &BuffExpiredEvent::player_id),
                      engine::reflect::field("def_id", &BuffExpiredEvent::def_id)};
  }
};

// Local: ends all of a player's buffs (reverted once); with `drop` they go back on the ground
// near the player.
struct CleanupBuffsEvent {
  engine::Entity player;
  bool drop = false;
  bool operator==(const CleanupBuffsEvent&) const = default;
  static constexpr std::string_view type_name = "CleanupBuffsEvent";
};

// Local: places one ground buff of the definition `def_id` at `position` in the map `map`.
struct SpawnBuffEvent {
  std::string map;
  engine::Vec2 position;
  uint32_t def_id = 0;
  bool operator==(const SpawnBuffEvent&) const = default;
  static constexpr std::string_view type_name = "SpawnBuffEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("map", &SpawnBuffEvent::map), r::field("position", &SpawnBuffEvent::position),
                      r::field("def_id", &SpawnBuffEvent::def_id)};
  }
};

}  // namespace mechanics_core::buff
