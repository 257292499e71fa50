#include "core/player/plugin.hpp"

#include "core/common/attributes.hpp"
#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/registration.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::player::plugin {

void Plugin::build(engine::App& app) const {
  using network::Delivery;

  network::replicate_group<Player, PlayerName, PlayerXP, PlayerEmail, PlayerTeam>(app);
  network::replicate<Dead>(app);
  network::replicate<common::Spellbook>(app);
  network::replicate<AttributePoints>(app);
  network::replicate<SkillPoints>(app);
  network::replicate<map::MapMarker>(app);
  network::replicate_group<common::Level, engine::Transform, common::Health, common::Mana, common::Angle,
                           common::Stamina, common::Attributes, common::Stats, common::Inventory, PlayerState>(app);

  network::add_client_event<StateChange>(app, Delivery::ReliableOrdered);
  network::add_client_event<MoveDirection>(app, Delivery::Unreliable);
  network::add_client_event<DashDirection>(app, Delivery::Unreliable);
  network::add_client_event<LookDirection>(app, Delivery::Unreliable);
  network::add_client_event<InventoryUse>(app, Delivery::Unreliable);
  network::add_client_event<InventorySwap>(app, Delivery::Unreliable);
  network::add_client_event<Melee>(app, Delivery::Unreliable);
  network::add_client_event<Ability>(app, Delivery::Unreliable);
  network::add_client_event<AbilitySwap>(app, Delivery::Unreliable);
  network::add_client_event<Block>(app, Delivery::Unreliable);
  network::add_client_event<AttributeUpgradeRequest>(app, Delivery::ReliableOrdered);

  network::add_server_event<AttributeUpgradeResponse>(app);
  network::add_server_event<LevelUp>(app);
}

}  // namespace mechanics_core::player::plugin
