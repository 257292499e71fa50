#pragma once
// Using items: the client names one of four item keys (InventoryUse, 1 to 4); the server finds the
// slot behind the key, takes one unit of a consumable out of it and hands the use on as an
// ItemUseEvent, whose effects the item feature applies.
//
// Keys are not stored: they number, anew for each use, the first four slots that hold a known,
// non-treasure item, used-up slots included (they keep their number, but nothing can be used
// from them).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/common/inventory.hpp"
#include "core/item/definition.hpp"
#include "core/item/events.hpp"
#include "core/network/events.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::inventory {

// The number of item keys.
inline constexpr std::size_t kItemKeys = 4;

// For each key 1 to 4 (index 0 to 3), the position of its slot in the list; none for a key that
// numbers no slot. Slots of unknown items and treasures get no key.
std::array<std::optional<std::size_t>, kItemKeys> item_keys(const common::Inventory& inventory,
                                                            const item::ItemDefinitions& definitions);

// The position of the slot a use of `key` takes a unit from: a numbered slot that is not used up.
std::optional<std::size_t> usable_slot(const common::Inventory& inventory, const item::ItemDefinitions& definitions,
                                       uint8_t key);

// Every fixed step while the server serves: each use request, in arrival order, from a living
// player with something usable behind the key writes an ItemUseEvent; a consumable loses one unit
// first, other kinds stay in the inventory.
void process_inventory_events(
    engine::EventReader<network::FromClient<player::InventoryUse>> uses,
    engine::Query<engine::Entity, const player::Player&, common::Inventory&, engine::Without<player::Dead>> players,
    engine::Res<item::ItemDefinitions> definitions, engine::EventWriter<item::ItemUseEvent> item_uses);

}  // namespace mechanics_core::inventory
