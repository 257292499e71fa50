#pragma once
// The components of an NPC entity and the counter of NPC ids.

#include <cstdint>
#include <string>
#include <utility>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::npc {

// Marks an NPC and holds its id (from NextNpcId).
using Npc = engine::reflect::Newtype<"Npc", uint64_t>;

using NpcName = engine::reflect::Newtype<"NpcName", std::string>;

// The collision capsule: radius, half length.
using NpcSize = engine::reflect::Newtype<"NpcSize", std::pair<float, float>>;

// Facing in radians; stays 0.
using NpcAngle = engine::reflect::Newtype<"NpcAngle", float>;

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
