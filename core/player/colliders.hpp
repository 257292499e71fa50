#pragma once
// The colliders a player's life gives it: the living body, the corpse that only walls and map
// areas still touch, and the short-lived sensor of a melee swing.

#include "core/collisions/collider.hpp"

namespace mechanics_core::player {

inline collisions::Collider living_player_collider() {
  return {collisions::ColliderShape::Capsule{20.0f, 15.0f}, collisions::layers::kPlayer, 0x1b, false};
}

inline collisions::Collider dead_player_collider() {
  return {collisions::ColliderShape::Capsule{20.0f, 15.0f}, collisions::layers::kDeadPlayer, 0x18, false};
}

inline collisions::Collider melee_sensor_collider() {
  return {collisions::ColliderShape::Capsule{5.0f, 10.0f}, collisions::layers::kAttack, 0x1b, true};
}

}  // namespace mechanics_core::player
