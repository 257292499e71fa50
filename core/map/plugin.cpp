/*
 * Turns the world file into entities when the server state enters Loading, then follows each
 * player from map to map in the fixed step. The loading systems pass their work along: load_world
 * leaves a WorldData resource, load_maps turns its entries into Map entities, and the spawners
 * query those for portals, revive areas and walls. Both groups run only under
 * network::has_authority, while the replication and event registrations in build are made without
 * that condition.
 */
#include "core/map/plugin.hpp"

#include "core/collisions/event.hpp"
#include "core/map/colliders.hpp"
#include "core/map/geometry.hpp"
#include "core/map/tiled_map.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/state/app_state.hpp"
#include "core/util/paths.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::map {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::map"};

// Map furniture stands at depth 10.
engine::Transform furniture_at(engine::Vec2 position) { return engine::Transform::from_xyz(position.x, position.y, 10.0f); }

}  // namespace

engine::Expected<MapBundle, engine::Error> MapBundle::create(std::string_view file_name,
                                                             std::optional<engine::Vec2> offset) {
  return create(util::get_maps_path(), file_name, offset);
}

engine::Expected<MapBundle, engine::Error> MapBundle::create(const std::filesystem::path& maps_folder,
                                                             std::string_view file_name,
                                                             std::optional<engine::Vec2> offset) {
  auto map = load_map(maps_folder, file_name, offset);
  // The message is handed on unchanged, so the prefix promised in the header has to be in
  // load_map's own error already.
  if (!map) return engine::Error{map.error().message};
  return MapBundle{{{std::move(*map), network::Replicated{}}}};
}

std::optional<WorldData> read_world_data(const std::filesystem::path& maps_folder) {
  const std::filesystem::path path = maps_folder.string() + "/arena.world";
  auto world = engine::tiled::read_world(path, asset_root_of(maps_folder));
  // An unreadable world is logged but does not stop the program: load_world then inserts no
  // WorldData and no map is spawned.
  if (!world) {
    logger.error("Failed to load world at {}: {}", path.string(), world.error().message);
    return std::nullopt;
  }
  logger.info("World loaded with {} maps", world->maps.size());
  return WorldData{std::move(*world)};
}

void update_entity_maps(engine::Query<const Map&> maps, engine::ResMut<MapMarkerDB> markers,
                        engine::Query<const engine::Transform&, MapMarker&, const player::Player&> players) {
  for (auto [transform, marker, player] : players) {
    const Map* map = find_map_at({transform.translation.x, transform.translation.y}, maps);
    // The marker is read through get() and written only when the name differs, because a write
    // marks MapMarker as changed. The table is written in the same branch, so the two move
    // together.
    if (!map || map->name == marker.get().value) continue;
    marker->value = map->name;
    markers->by_player.insert_or_assign(player.value, map->name);
  }
}

namespace plugin {

engine::Result load_maps(engine::Commands commands, engine::Res<WorldData> world) {
  const std::filesystem::path folder = world->path.parent_path();
  for (const auto& entry : world->maps) {
    // The offset is in world units with y flipped: an entry at (100, 50) is centred on (185,
    // -92.5).
    auto bundle = MapBundle::create(folder, entry.file_name, world_offset(entry.x, entry.y));
    if (!bundle) return bundle.error();
    commands.spawn(std::move(*bundle));
  }
  return {};
}

void spawn_portals(engine::Commands commands, engine::Query<const Map&> maps) {
  for (const Map& map : maps) {
    for (const Portal& portal : map.portals) {
      commands.spawn(portal, network::Replicated{}, furniture_at(portal.position), area_collider(portal.size));
    }
  }
}

void spawn_revive_areas(engine::Commands commands, engine::Query<const Map&> maps) {
  for (const Map& map : maps) {
    for (const Revive& area : map.revive) {
      commands.spawn(area, network::Replicated{}, furniture_at(area.position), area_collider(area.size));
    }
  }
}

void spawn_obstacles(engine::Commands commands, engine::Query<const Map&> maps) {
  for (const Map& map : maps) {
    for (const Obstacle& obstacle : map.obstacles) {
      // wall_collider takes the whole obstacle because the shape varies, a round wall giving a
      // circle; portals and revive areas need only their size.
      commands.spawn(furniture_at(obstacle.position), network::Replicated{}, collisions::Static{},
                     wall_collider(obstacle), obstacle, MapMarker{map.name});
    }
  }
}

void Plugin::build(engine::App& app) const {
  network::replicate<Map>(app);
  network::replicate<MapMarker>(app);
  network::add_server_event<MapChangeEvent>(app);
  std::filesystem::path folder = maps_folder.empty() ? std::filesystem::path(util::get_maps_path()) : maps_folder;
  app.init_resource<MapMarkerDB>();
  // The order matters: load_maps reads the resource load_world queued, and the spawners find
  // nothing until the Map entities exist.
  app.add_systems(engine::on_enter(state::ServerState::Loading),
                  engine::chain(load_world(std::move(folder)), load_maps, spawn_portals, spawn_revive_areas,
                                spawn_obstacles)
                      .run_if(network::has_authority));
  app.add_systems(engine::FixedUpdate, engine::system(update_entity_maps).run_if(network::has_authority));
}

}  // namespace plugin

}  // namespace mechanics_core::map
