#pragma once
// Which map an entity is in: the look-ups from a world position to a map, each player's replicated
// MapMarker and the server-wide table from player id to map name.

#include "core/map/map.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace mechanics_core::map {

// Component: the name of the map the entity is in (the TMX file name with ".tmx").
using MapMarker = engine::reflect::Newtype<"MapMarker", std::string>;

// Resource: player id → name of the map that player is in. Entries are added or replaced, never
// removed; only update_entity_maps writes it.
struct MapMarkerDB {
  std::unordered_map<uint64_t, std::string> by_player;

  // Null when the player has no entry yet.
  const std::string* map_of(uint64_t player_id) const {
    auto it = by_player.find(player_id);
    return it == by_player.end() ? nullptr : &it->second;
  }
};

// The first map, in the given order (the order the map entities were created, which is world-file
// order), whose rectangle holds the position; null when none does.
template <class Maps>
const Map* find_map_at(engine::Vec2 position, const Maps& maps) {
  for (const Map& map : maps) {
    if (map.contains(position)) return &map;
  }
  return nullptr;
}

template <class Maps>
std::optional<Map> get_map_at_position(engine::Vec2 position, const Maps& maps) {
  const Map* map = find_map_at(position, maps);
  return map ? std::optional<Map>{*map} : std::nullopt;
}

template <class Maps>
std::optional<std::string> get_map_name_at_position(engine::Vec2 position, const Maps& maps) {
  const Map* map = find_map_at(position, maps);
  return map ? std::optional<std::string>{map->name} : std::nullopt;
}

}  // namespace mechanics_core::map
