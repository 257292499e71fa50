#pragma once
// The components of an NPC entity and the counter of NPC ids.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::npc {

// Marks an NPC and holds its id (from NextNpcId).
struct Npc {
  uint64_t id = 0;
  bool operator==(const Npc&) const = default;
  static constexpr std::string_view type_name = "Npc";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("id", &Npc::id)}; }
};

struct NpcName {
  std::string name;
  bool operator==(const NpcName&) const = default;
  static constexpr std::string_view type_name = "NpcName";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("name", &NpcName::name)}; }
};

// The collision capsule: radius, half length.
struct NpcSize {
  std::pair<float, float> size{};
  bool operator==(const NpcSize&) const = default;
  static constexpr std::string_view type_name = "NpcSize";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("size", &NpcSize::size)}; }
};

// Facing in radians; stays 0.
struct NpcAngle {
  float radians = 0.0f;
  bool operator==(const NpcAngle&) const = default;
  static constexpr std::string_view type_name = "NpcAngle";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("radians", &NpcAngle::radians)}; }
};

// The simulation only ever sets Idle; the others are for the client's drawing.
enum class NpcState : uint8_t { Idle, Talking, Walking };

constexpr auto describe(NpcState) {
  using enum NpcState;
  return engine::reflect::enumeration<NpcState>("NpcState", {{"Idle", Idle}, {"Talking", Talking}, {"Walking", Walking}});
}

// Resource: the id the next NPC takes.
struct NextNpcId {
  uint64_t value = 0;
};

}  // namespace mechanics_core::npc
