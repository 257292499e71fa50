#pragma once
// The local events of the item feature: spawning ground items, dropping a carrier's inventory and
// using an item.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/common/inventory.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::item {

// One ground item of definition `item_id` at `position` in `map_name`; a dropped one (`animate`)
// also gets its fall from `drop_from`.
struct SpawnItemEvent {
  uint32_t item_id = 0;
  engine::Vec2 position;
  std::string map_name;
  engine::Vec2 drop_from;
  bool animate = false;
  bool operator==(const SpawnItemEvent&) const = default;
  static constexpr std::string_view type_name = "SpawnItemEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("item_id", &SpawnItemEvent::item_id), r::field("position", &SpawnItemEvent::position),
                      r::field("map_name", &SpawnItemEvent::map_name), r::field("drop_from", &SpawnItemEvent::drop_from),
                      r::field("animate", &SpawnItemEvent::animate)};
  }
};

// What a dead carrier had, to be dropped around where it died. A death point that lies in no map
// still drops, in the map of the carrier's own MapMarker: a dead player's inventory is emptied at
// the respawn, so an undropped one would be lost.
struct DropItemsEvent {
  std::vector<common::InventorySlot> items;
  uint32_t balance = 0;
  engine::Entity entity;
  engine::Vec3 position;  // the carrier's translation at death; z is not used
  bool operator==(const DropItemsEvent&) const = default;
  static constexpr std::string_view type_name = "DropItemsEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("items", &DropItemsEvent::items), r::field("balance", &DropItemsEvent::balance),
                      r::field("entity", &DropItemsEvent::entity), r::field("position", &DropItemsEvent::position)};
  }
};

// A player used one unit of an item.
struct ItemUseEvent {
  engine::Entity player_entity;
  uint32_t item_id = 0;
  uint64_t player_id = 0;  // the player's `Player` value
  bool operator==(const ItemUseEvent&) const = default;
  static constexpr std::string_view type_name = "ItemUseEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("player_entity", &ItemUseEvent::player_entity), r::field("item_id", &ItemUseEvent::item_id),
                      r::field("player_id", &ItemUseEvent::player_id)};
  }
};

}  // namespace mechanics_core::item
