#pragma once
// The components of one monster, built from its definition.

#include <cstdint>

#include "core/collisions/collider.hpp"
#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/monster/components.hpp"
#include "core/monster/definition.hpp"
#include "core/network/replication.hpp"
#include "engine/ecs/bundle.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::monster {

// A monster, in this order. It is spawned together with a `MapMarker` and a `MonsterDefId`; its
// collider (see `monster_collider`) is inserted right after.
struct MonsterBundle
    : engine::Bundle<Monster, MonsterName, MonsterXP, common::Level, engine::Transform, common::Angle, MonsterState,
                     common::Health, common::Stamina, common::Mana, common::Stats, MonsterSize, MonsterAggroRange,
                     common::Spellbook, common::Inventory, MonsterPath, MonsterAI, common::AttackTimer,
                     network::Replicated> {
  // A fresh, idle monster at (x, y, 0) with the definition's values as written: one level-1 spell
  // per spell id, one piece per item id (repeats give repeated slots), no coins.
  static MonsterBundle create(uint64_t monster_id, MonsterDefinition definition, float x, float y);
};

// The solid capsule of a monster: the definition's size (radius, half length), on the monster
// layer.
inline collisions::Collider monster_collider(const MonsterDefinition& definition) {
  return {collisions::ColliderShape::Capsule{definition.size.first, definition.size.second}, 0x02, 0x1b, false};
}

}  // namespace mechanics_core::monster
