#pragma once
// The map renderer: the map the client's own player is in, drawn as a Tiled map whose root lies
// exactly on the map's world offset (so the drawn walls lie on their colliders), swapped whenever
// a MapChangeEvent arrives or the local player's replicated map marker names another map (a
// respawn or round start elsewhere), with translucent Tiled layers given their layer opacity.
//
// Map roots carry the Tiled map handle (engine::render::TiledMapHandle) with the map's tile grid
// centred on them, layers 1.0 apart in z, 64 × 64-tile chunks and scale 1.85 (one Tiled pixel is
// 1.85 world units). Tiles always draw under the sprites.

#include <string>
#include <unordered_map>

#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/map/plugin.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/name.hpp"
#include "engine/render/tiled_map.hpp"
#include "engine/render/tilemap.hpp"

namespace game::render::map {

using mechanics_core::map::MapChangeEvent;

// Resource: the map assets whose layer opacities have been applied (only true is stored).
struct OpacityProcessingState {
  std::unordered_map<engine::asset::AssetId, bool> processed_maps;
};

// On a layer tilemap once apply_layer_opacity has handled it.
struct LayerOpacityApplied {};

// On a map root that is to go.
struct DespawnMarker {};

// Resource: the map most recently asked for (by an event read, or written here), so that the
// local player's map marker asks for a swap only when it names another map.
struct ShownMap {
  std::string name;
};

// The first map shown before the own player is known.
inline constexpr const char* kFirstMap = "bo_grass";

// "maps/<name>.tmx".
std::string map_asset_path(std::string_view map_name);
// The name without every trailing ".tmx".
std::string strip_tmx(std::string_view name);
// The world offset of a map named in the world file (its Tiled pixels × 1.85, y negated); (0, 0)
// when the world holds no such map or is absent.
engine::Vec2 world_offset_of(const mechanics_core::map::WorldData* world, std::string_view map_name);

// Spawns a map root for "maps/<name>.tmx" at the given world offset.
engine::Entity spawn_map_root(engine::Commands& commands, const engine::asset::AssetServer& server, std::string_view map_name,
                              engine::Vec2 offset);

using LocalPlayers =
    engine::Query<const mechanics_core::player::Player&, const engine::Transform&, const mechanics_core::map::MapMarker&,
                  engine::With<mechanics_core::network::LocalPlayer>>;
using MapRoots = engine::Query<engine::Entity, engine::With<engine::render::TiledMapHandle>>;

// On entering Connected: with exactly one own player, asks for its map through a local
// MapChangeEvent; otherwise removes every map root and shows the first map.
void load_map(engine::Commands commands, engine::EventWriter<MapChangeEvent> changes, LocalPlayers players,
              std::optional<engine::Res<mechanics_core::map::WorldData>> world, MapRoots roots,
              engine::ResMut<OpacityProcessingState> opacity, engine::ResMut<ShownMap> shown,
              engine::Res<engine::asset::AssetServer> server);

// Every frame while Connected, before handle_map_change: a local MapChangeEvent when the one own
// player's map marker names a map other than the one most recently asked for.
void follow_local_player_map(engine::EventWriter<MapChangeEvent> changes, LocalPlayers players,
                             std::optional<engine::Res<mechanics_core::map::WorldData>> world, engine::ResMut<ShownMap> shown);

// Every frame while Connected: every event is logged; the last one of the frame replaces the shown
// map (the roots present are marked to go, a root for the new map is spawned at its offset).
void handle_map_change(engine::Commands commands, engine::EventReader<MapChangeEvent> changes, MapRoots roots,
                       engine::ResMut<OpacityProcessingState> opacity, engine::ResMut<ShownMap> shown,
                       engine::Res<engine::asset::AssetServer> server);

// Every frame while Connected, after handle_map_change: despawns marked roots with their layers.
void despawn_marked_entities(engine::Commands commands, engine::Query<engine::Entity, engine::With<DespawnMarker>> marked);

// Every frame while Connected: gives the tiles of each layer whose Tiled layer is translucent the
// layer's opacity (once per layer tilemap).
void apply_layer_opacity(
    engine::Commands commands, engine::Res<engine::asset::Assets<engine::render::TiledMap>> maps,
    engine::Query<const engine::render::TiledMapHandle&> roots,
    engine::Query<engine::Entity, const engine::Name&, const engine::render::TileStorage&, engine::Without<LayerOpacityApplied>>
        tilemaps,
    engine::Query<engine::render::TileColor*> tiles, engine::ResMut<OpacityProcessingState> opacity);

// On entering Disconnecting: every map root, layer tilemap and marked root goes.
void cleanup_map_entities(engine::Commands commands, MapRoots roots,
                          engine::Query<engine::Entity, engine::With<engine::render::TileStorage>> layers,
                          engine::Query<engine::Entity, engine::With<DespawnMarker>> marked,
                          engine::ResMut<OpacityProcessingState> opacity);

struct MapRenderPlugin {
  void build(engine::App& app);
};

}  // namespace game::render::map
