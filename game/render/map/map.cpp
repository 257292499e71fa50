/*
 * Shows the map of the own player and swaps it when that changes. load_map starts things on
 * connecting; after that follow_local_player_map turns a changed map marker into a MapChangeEvent,
 * handle_map_change marks the old roots and spawns the new one, and despawn_marked_entities
 * removes what is marked. ShownMap stops the marker from asking for the same map again, and
 * OpacityProcessingState stops apply_layer_opacity from working through a finished map twice, so
 * it is emptied whenever a new root is spawned.
 */
#include "game/render/map/map.hpp"

#include <algorithm>
#include <cctype>

#include "core/map/geometry.hpp"
#include "core/state/app_state.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/fmt/float.hpp"
#include "engine/log/log.hpp"
#include "engine/render/transform.hpp"

namespace game::render::map {

namespace {
inline constexpr engine::log::Logger logger{"game::render::map"};
namespace render = engine::render;

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, and a plain char can be negative for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The own player, when there is exactly one.
auto the_local_player(const LocalPlayers& players) { return players.single(); }

}  // namespace

std::string map_asset_path(std::string_view map_name) { return "maps/" + std::string(map_name) + ".tmx"; }

// The loop takes off repeated endings: "a.tmx.tmx" gives "a", and ".tmx" gives an empty name,
// which follow_local_player_map ignores.
std::string strip_tmx(std::string_view name) {
  while (name.ends_with(".tmx")) name.remove_suffix(4);
  return std::string(name);
}

// Only the world file's names are stripped here, so map_name has to come without ".tmx", or
// nothing matches and the offset is (0, 0). The first matching entry wins.
engine::Vec2 world_offset_of(const mechanics_core::map::WorldData* world, std::string_view map_name) {
  if (!world) return {};
  for (const auto& entry : world->maps) {
    if (strip_tmx(entry.file_name) == map_name) return mechanics_core::map::world_offset(entry.x, entry.y);
  }
  return {};
}

engine::Entity spawn_map_root(engine::Commands& commands, const engine::asset::AssetServer& server, std::string_view map_name,
                              engine::Vec2 offset) {
  // z keeps the scale 1.0, so the spacing between layers is not stretched along with the picture.
  const engine::Transform at{{offset.x, offset.y, 0.0f}, engine::Quat::identity(), {1.85f, 1.85f, 1.0f}};
  return commands
      .spawn(render::spatial(at), render::TiledMapHandle{server.load<render::TiledMap>(map_asset_path(map_name))},
             render::TiledMapLayout{true, 1.0f}, render::TilemapRenderSettings{{64, 64}, false},
             engine::Name{"map " + std::string(map_name)})
      .id();
}

void load_map(engine::Commands commands, engine::EventWriter<MapChangeEvent> changes, LocalPlayers players,
              std::optional<engine::Res<mechanics_core::map::WorldData>> world, MapRoots roots,
              engine::ResMut<OpacityProcessingState> opacity, engine::ResMut<ShownMap> shown,
              engine::Res<engine::asset::AssetServer> server) {
  const mechanics_core::map::WorldData* w = world ? &world->get() : nullptr;
  if (auto player = the_local_player(players)) {
    auto [id, transform, marker] = *player;
    const std::string name = strip_tmx(marker.value);
    // The old roots stay untouched here, because handle_map_change replaces them when it reads
    // this event. Writing the name to shown as well keeps follow_local_player_map from sending a
    // second event for the same map.
    changes.send(MapChangeEvent{id.value, name, "", "", {transform.translation.x, transform.translation.y}, world_offset_of(w, name)});
    shown->name = name;
    return;
  }
  for (engine::Entity root : roots) commands.entity(root).despawn_recursive();
  // The first map may have been shown before under the same asset id. A leftover entry would make
  // apply_layer_opacity mark the new tilemaps as done without touching their tiles.
  opacity->processed_maps.clear();
  logger.info("Starting map load");
  spawn_map_root(commands, *server, kFirstMap, world_offset_of(w, kFirstMap));
  shown->name = kFirstMap;
}

void follow_local_player_map(engine::EventWriter<MapChangeEvent> changes, LocalPlayers players,
                             std::optional<engine::Res<mechanics_core::map::WorldData>> world, engine::ResMut<ShownMap> shown) {
  auto player = the_local_player(players);
  if (!player) return;
  auto [id, transform, marker] = *player;
  const std::string name = strip_tmx(marker.value);
  if (name.empty() || name == shown.get().name) return;
  const mechanics_core::map::WorldData* w = world ? &world->get() : nullptr;
  changes.send(MapChangeEvent{id.value, name, "", "", {transform.translation.x, transform.translation.y}, world_offset_of(w, name)});
  shown->name = name;
}

void handle_map_change(engine::Commands commands, engine::EventReader<MapChangeEvent> changes, MapRoots roots,
                       engine::ResMut<OpacityProcessingState> opacity, engine::ResMut<ShownMap> shown,
                       engine::Res<engine::asset::AssetServer> server) {
  const MapChangeEvent* last = nullptr;
  for (const MapChangeEvent& event : changes.read()) {
    logger.info("Got MapChange event: {}", engine::debug_string(event));
    last = &event;
  }
  if (!last) return;  // only the last change of a frame counts
  // Marking comes before the new root is spawned, so the new root is not caught by it.
  for (engine::Entity root : roots) commands.entity(root).insert(DespawnMarker{});
  opacity->processed_maps.clear();
  spawn_map_root(commands, *server, last->map_name, last->map_offset);
  shown->name = last->map_name;
}

void despawn_marked_entities(engine::Commands commands, engine::Query<engine::Entity, engine::With<DespawnMarker>> marked) {
  for (engine::Entity e : marked) commands.entity(e).despawn_recursive();
}

void apply_layer_opacity(
    engine::Commands commands, engine::Res<engine::asset::Assets<render::TiledMap>> maps,
    engine::Query<const render::TiledMapHandle&> roots,
    engine::Query<engine::Entity, const engine::Name&, const render::TileStorage&, engine::Without<LayerOpacityApplied>> tilemaps,
    engine::Query<render::TileColor*> tiles, engine::ResMut<OpacityProcessingState> opacity) {
  if (tilemaps.is_empty()) return;
  for (const render::TiledMapHandle& root : roots) {
    const engine::asset::AssetId id = root.handle.id();
    if (auto done = opacity.get().processed_maps.find(id); done != opacity.get().processed_maps.end() && done->second) {
      for (auto [tilemap, name, storage] : tilemaps) commands.entity(tilemap).insert(LayerOpacityApplied{});
      continue;
    }
    const render::TiledMap* map = maps->get(root.handle);
    if (!map) continue;  // tried again next frame

    // The table of translucent layers: lower-cased name → opacity, in file order.
    std::vector<std::pair<std::string, float>> table;
    for (const auto& layer : map->map.layers) {
      // The negated comparison skips a NaN opacity along with 1.0 and above.
      if (!(layer.opacity < 1.0f)) continue;
      if (table.empty()) logger.info("📄 Found layers with opacity in Tiled map:");
      logger.info("  - {}: {}", layer.name, engine::display(layer.opacity));
      const std::string key = lower(layer.name);
      // Layers whose names differ only in case share an entry: "Trees" at 0.5 followed by "trees"
      // at 0.3 leaves one entry with 0.3, in the place of the first.
      auto same = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == key; });
      if (same != table.end()) {
        same->second = layer.opacity;
      } else {
        table.emplace_back(key, layer.opacity);
      }
    }
    const std::size_t unprocessed = tilemaps.count();
    if (unprocessed != 0) logger.info("🎨 Processing {} unprocessed tilemaps...", unprocessed);
    for (auto [tilemap, name, storage] : tilemaps) {
      // A layer matches when its lower-cased name occurs anywhere in the tilemap's name, which is
      // searched as it stands. The first entry in file order wins: with "wall" listed before "wall
      // top", a tilemap named "x wall top" takes the opacity of "wall".
      auto match = std::find_if(table.begin(), table.end(),
                                [&](const auto& entry) { return name.value.find(entry.first) != std::string::npos; });
      if (match != table.end()) {
        const float o = match->second;
        logger.info("  Applying opacity {} to '{}'", engine::display(o), name.value);
        std::size_t updated = 0, added = 0;
        for (const std::optional<engine::Entity>& cell : storage.cells) {
          if (!cell) continue;
          auto tile = tiles.get(*cell);
          if (!tile) continue;
          engine::Mut<render::TileColor> color = *tile;
          // The query yields tiles with or without a TileColor. An existing colour only has its
          // alpha replaced; a tile without one gets white at the layer's opacity.
          if (color) {
            color->color = color.get().color.with_alpha(o);
            ++updated;
          } else {
            commands.entity(*cell).insert(render::TileColor{render::Color::linear_rgba(1.0f, 1.0f, 1.0f, o)});
            ++added;
          }
        }
        logger.info("    ✅ {} tiles updated, {} tiles added TileColor", updated, added);
      }
      // Set whether or not a layer matched, so that opaque tilemaps leave the query as well.
      commands.entity(tilemap).insert(LayerOpacityApplied{});
      if (match == table.end() && unprocessed <= 10) logger.debug("  Skipped '{}' (no opacity needed)", name.value);
    }
    opacity->processed_maps[id] = true;
  }
}

void cleanup_map_entities(engine::Commands commands, MapRoots roots,
                          engine::Query<engine::Entity, engine::With<render::TileStorage>> layers,
                          engine::Query<engine::Entity, engine::With<DespawnMarker>> marked,
                          engine::ResMut<OpacityProcessingState> opacity) {
  opacity->processed_maps.clear();
  // All three queries are gathered before anything is despawned. A marked root is listed by two of
  // them, so the logged number counts entries, not distinct entities.
  std::vector<engine::Entity> listed;
  for (engine::Entity e : roots) listed.push_back(e);
  for (engine::Entity e : layers) listed.push_back(e);
  for (engine::Entity e : marked) listed.push_back(e);
  for (engine::Entity e : listed) commands.entity(e).despawn_recursive();
  logger.info("Cleaned up {} map entities", listed.size());
}

void MapRenderPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  // Both plugins may already have been added elsewhere, so each is added only when absent.
  if (!app.is_plugin_added<render::TilemapPlugin>()) app.add_plugins(render::TilemapPlugin{});
  if (!app.is_plugin_added<render::TiledMapPlugin>()) app.add_plugins(render::TiledMapPlugin{});
  app.add_event<MapChangeEvent>();
  app.insert_resource(OpacityProcessingState{});
  app.init_resource<ShownMap>();
  app.add_systems(engine::on_enter(AppState::Connected), load_map);
  app.add_systems(engine::Update, engine::system(apply_layer_opacity).run_if(engine::in_state(AppState::Connected)));
  // Each step feeds the next: the event, then the marks and the new root, then the despawning.
  app.add_systems(engine::Update, engine::chain(follow_local_player_map, handle_map_change, despawn_marked_entities)
                                      .run_if(engine::in_state(AppState::Connected)));
  app.add_systems(engine::on_enter(AppState::Disconnecting), cleanup_map_entities);
}

}  // namespace game::render::map
