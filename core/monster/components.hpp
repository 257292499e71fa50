#pragma once
// The components of a monster entity and the counter its ids come from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::monster {

// Marks a monster and holds its id (printed in logs).
using Monster = engine::reflect::Newtype<"Monster", uint64_t>;

using MonsterName = engine::reflect::Newtype<"MonsterName", std::string>;

// The experience the monster is worth.
using MonsterXP = engine::reflect::Newtype<"MonsterXP", uint32_t>;

// The collision capsule: radius, half length.
using MonsterSize = engine::reflect::Newtype<"MonsterSize", std::pair<float, float>>;

// The definition a monster was built from: its position in MonsterDefinitions.
using MonsterDefId = engine::reflect::Newtype<"MonsterDefId", uint32_t>;

// How near a player must come for the monster to notice him, in world units.
using MonsterAggroRange = engine::reflect::Newtype<"MonsterAggroRange", float>;

// What the monster is doing; the value is the wire value.
enum class MonsterState : uint8_t { Idle, Chasing, Attacking, Casting };

constexpr auto describe(MonsterState) {
  using enum MonsterState;
  return engine::reflect::enumeration<MonsterState>(
      "MonsterState", {{"Idle", Idle}, {"Chasing", Chasing}, {"Attacking", Attacking}, {"Casting", Casting}});
}

// The monster has died and is being removed.
using Killed = engine::reflect::Unit<"Killed">;

// The path the monster walks along, kept by the path planner.
struct MonsterPath {
  std::vector<engine::Vec2> path;  // waypoints in walking order
  uint64_t current_target_idx = 0;  // the waypoint being walked to; the length once used up
  engine::Timer path_cooldown = *engine::Timer::from_seconds(0.5f, engine::TimerMode::Once);
  engine::Vec2 last_position;
  float stuck_time = 0.0f;       // seconds spent moving less than 1 unit per step
  float stuck_threshold = 0.5f;  // stuck_time beyond which the monster counts as stuck

  bool operator==(const MonsterPath&) const = default;

  static constexpr std::string_view type_name = "MonsterPath";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("path", &MonsterPath::path),
                      r::field("current_target_idx", &MonsterPath::current_target_idx),
                      r::field("path_cooldown", &MonsterPath::path_cooldown),
                      r::field("last_position", &MonsterPath::last_position),
                      r::field("stuck_time", &MonsterPath::stuck_time),
                      r::field("stuck_threshold", &MonsterPath::stuck_threshold)};
  }
};

// The AI's state of one monster (server side only).
struct MonsterAI {
  std::optional<uint64_t> target_id;  // the chased player's id
  engine::Timer decision_cooldown{engine::Duration{}, engine::TimerMode::Once};
  engine::Vec2 last_moved_position;
  float stuck_seconds = 0.0f;

  bool operator==(const MonsterAI&) const = default;

  static constexpr std::string_view type_name = "MonsterAI";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("target_id", &MonsterAI::target_id),
                      r::field("decision_cooldown", &MonsterAI::decision_cooldown),
                      r::field("last_moved_position", &MonsterAI::last_moved_position),
                      r::field("stuck_seconds", &MonsterAI::stuck_seconds)};
  }
};

// Resource: the id the next requested monster takes. Only grows.
struct NextMonsterId {
  uint64_t value = 10000;
};

}  // namespace mechanics_core::monster
