#pragma once
// The components that make one player, built from the stored player record.

#include <cstdint>
#include <string>

#include "core/common/attributes.hpp"
#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/common/timers.hpp"
#include "core/network/replication.hpp"
#include "core/player/components.hpp"
#include "engine/math/transform.hpp"
#include "models/player.hpp"

namespace mechanics_core::player {

// Spawned together with a `MapMarker` naming the map of the player's position (the bundle holds
// none), and without a collider.
struct PlayerBundle {
  Player player;
  PlayerEmail email;
  PlayerName name;
  engine::Transform transform;
  PlayerXP xp;
  common::Level level;
  SkillPoints skill_points;
  AttributePoints attribute_points;
  common::Health health;
  common::Mana mana;
  common::Stamina stamina;
  common::Stats stats;
  common::Attributes attributes;
  PlayerState state = PlayerState::Idle;
  PlayerTeam team;
  common::Angle angle;
  common::Spellbook spellbook;
  common::Inventory inventory;
  MovementTimer movement_timer;
  common::AttackTimer attack_timer;
  network::Replicated replicated;

  // A player with this client id, identity and display name, from a stored record. Cannot fail:
  // a team text other than exactly "A" or "B" plays for team A.
  static PlayerBundle create(uint64_t client_id, std::string email, std::string name,
                             shared::models::player::Player record);
};

// Conversions between the stored record and the components. States and attributes are matched
// by name: the stored orders differ from the components'.
PlayerState player_state_from(shared::models::player::State state);
shared::models::player::State stored_state_from(PlayerState state);
common::Attributes attributes_from(const shared::models::player::Attributes& stored);
shared::models::player::Attributes stored_attributes_from(const common::Attributes& attributes);

}  // namespace mechanics_core::player
