#pragma once
// Drops on death: what a dead player or monster carried falls to the ground around where it died,
// each piece at its own point up to 50 units right of and above the death point. A player loses
// every piece; a monster drops each slot with its item's drop chance. Coins never fall.

#include "core/common/inventory.hpp"
#include "core/item/definition.hpp"
#include "core/item/events.hpp"
#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/player/components.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::item::plugin {

// Every fixed step where the simulation runs: each DropItemsEvent becomes SpawnItemEvents (with the
// fall animated) in the map of the death point. A player who died outside every map drops at the
// death point into the map of its own marker, so that nothing it carried is lost.
void handle_death(engine::EventReader<DropItemsEvent> drops, engine::Query<const map::Map&> maps,
                  engine::EventWriter<SpawnItemEvent> spawns, engine::Res<ItemDefinitions> definitions,
                  engine::Query<common::Inventory&, const map::MapMarker*, engine::With<player::Player>> players);

}  // namespace mechanics_core::item::plugin
