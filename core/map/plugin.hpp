#pragma once
// The map plugin: on entering ServerState Loading it reads the Tiled world, spawns one map entity
// per listed map and the maps' furniture (portals, revive areas, walls); each fixed step it keeps
// every player's map membership current.
//
//   app.add_plugins(mechanics_core::map::plugin::Plugin{});

#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/network/replication.hpp"
#include "core/player/components.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/tiled/world.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace mechanics_core::map {

// Resource: the world file as read (its path and its map entries in file order), inserted once.
struct WorldData : engine::tiled::World {};

// One map entity: its record, replicated whole.
struct MapBundle : engine::Bundle<Map, network::Replicated> {
  // Reads `file_name` from the game's maps folder and converts it, centred on `offset` (the origin
  // when absent). Fails with "Failed to load TMX map: " and the reason.
  static engine::Expected<MapBundle, engine::Error> create(std::string_view file_name, std::optional<engine::Vec2> offset);
  static engine::Expected<MapBundle, engine::Error> create(const std::filesystem::path& maps_folder,
                                                           std::string_view file_name, std::optional<engine::Vec2> offset);
};

// Reads "<maps folder>/arena.world": logs "World loaded with {} maps" and returns it, or logs
// "Failed to load world at {}: {}" and returns nothing.
std::optional<WorldData> read_world_data(const std::filesystem::path& maps_folder);

// Fixed step: a player standing inside a map other than the one its marker names gets that map's
// name in its marker and in MapMarkerDB. Standing outside every map changes nothing.
void update_entity_maps(engine::Query<const Map&> maps, engine::ResMut<MapMarkerDB> markers,
                        engine::Query<const engine::Transform&, MapMarker&, const player::Player&> players);

namespace plugin {

// A system that inserts WorldData read from the folder (see read_world_data).
inline auto load_world(std::filesystem::path maps_folder) {
  return [maps_folder = std::move(maps_folder)](engine::Commands commands) {
    if (auto world = read_world_data(maps_folder)) commands.insert_resource(std::move(*world));
  };
}

// Spawns one map entity per world entry, in file order, each centred on its entry's world offset.
// A map that cannot be loaded stops the program with "Failed to load TMX map: ...".
engine::Result load_maps(engine::Commands commands, engine::Res<WorldData> world);

// Each map's portals and revive areas as sensor entities carrying a copy of their record.
void spawn_portals(engine::Commands commands, engine::Query<const Map&> maps);
void spawn_revive_areas(engine::Commands commands, engine::Query<const Map&> maps);
// Each map's walls as static colliders; they carry their Obstacle and their map's MapMarker, so
// that later systems can tell which walls stand in which map.
void spawn_obstacles(engine::Commands commands, engine::Query<const Map&> maps);

struct Plugin {
  // Where arena.world and its maps lie; the game's maps folder when empty.
  std::filesystem::path maps_folder;

  void build(engine::App& app) const;
};

}  // namespace plugin

}  // namespace mechanics_core::map
