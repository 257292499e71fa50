#pragma once
// The components of an NPC entity and the counter of NPC ids.

#include <cstdint>
#include <string>
#include <utility>

#include "core/collisions/collider.hpp"
#include "core/network/replication.hpp"
#include "core/npc/definition.hpp"
#include "engine/ecs/bundle.hpp"
#include "engine/math/transform.hpp"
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

// An NPC, in this order. It is spawned together with a `MapMarker`; its collider (see
// `npc_collider`) is inserted right after.
struct NpcBundle : engine::Bundle<Npc, NpcName, NpcSize, NpcAngle, NpcState, engine::Transform, network::Replicated> {
  // An idle NPC of the definition, facing 0, standing at (x, y, 0).
  static NpcBundle create(uint64_t npc_id, const NpcDefinition& definition, float x, float y) {
    return {{{Npc{npc_id}, NpcName{definition.name}, NpcSize{definition.size}, NpcAngle{0.0f}, NpcState::Idle,
              engine::Transform::from_xyz(x, y, 0.0f), network::Replicated{}}}};
  }
};

// The solid capsule of an NPC: the definition's size (radius, half length), on the NPC layer.
// Collision resolution pushes it like any body that is not Static.
inline collisions::Collider npc_collider(const NpcDefinition& definition) {
  return {collisions::ColliderShape::Capsule{definition.size.first, definition.size.second}, collisions::layers::kNpc,
          0x1b, false};
}

}  // namespace mechanics_core::npc
