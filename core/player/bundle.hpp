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
#include "engine/ecs/bundle.hpp"
#include "engine/math/transform.hpp"
#include "models/player.hpp"

namespace mechanics_core::player {

// The components of one player, in this order. It is spawned together with a `MapMarker` naming
// the map of the player's position (the bundle holds none), and without a collider.
struct PlayerBundle
    : engine::Bundle<Player, PlayerEmail, PlayerName, engine::Transform, PlayerXP, common::Level, SkillPoints,
                     AttributePoints, common::Health, common::Mana, common::Stamina, common::Stats,
                     common::Attributes, PlayerState, PlayerTeam, common::Angle, common::Spellbook,
                     common::Inventory, MovementTimer, common::AttackTimer, network::Replicated> {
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
