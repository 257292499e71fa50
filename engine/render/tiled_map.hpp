#pragma once
// Tiled maps on screen: a TMX file loaded as an asset (its tilesets and their pictures with it),
// and an entity carrying its handle, below which the map's tile layers are built as tilemaps once
// the asset has loaded.
//
//   commands.spawn(spatial(Transform::from_xyz(x, y, 0).with_scale({1.85f, 1.85f, 1.0f})),
//                  TiledMapHandle{server->load<TiledMap>("maps/bo_grass.tmx")}, TiledMapLayout{},
//                  TilemapRenderSettings{});
//
// Each tile layer becomes one tilemap per tileset it uses, named
// "TiledMapTileLayerForTileset(<layer name>, <tileset name>)", a child of the map entity, with one
// tile entity (a child of the tilemap) per tile. Layer opacity and tint are not applied: the game
// decides what a layer's opacity means. Hidden layers, object and image layers draw nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/image.hpp"
#include "engine/render/tilemap.hpp"
#include "engine/tiled/map.hpp"

namespace engine::render {

struct TiledMap {
  tiled::Map map;
  std::vector<asset::Handle<Image>> tileset_pictures;  // one per tileset of the map (empty without a picture)
};

// Reads a TMX file (its external tilesets must lie below the asset root, as must their pictures,
// which load as dependencies of the map).
asset::LoadResult<TiledMap> load_tiled_map(std::string_view bytes, asset::LoadContext& context);

// On a map entity: the map it shows.
struct TiledMapHandle {
  asset::Handle<TiledMap> handle;
};

// How the layers are laid out below the map entity.
struct TiledMapLayout {
  // The grid centred on the map entity (the midpoint between the centres of the first and the
  // last tile at its origin); otherwise the bottom-left tile's centre is at the origin.
  bool centered = true;
  float layer_z_spacing = 1.0f;  // layers in file order, each this much further forward
};

// On a map entity once its layers are built: for which asset, and the layer tilemaps.
struct TiledMapLayers {
  asset::AssetId built_for;
  std::vector<Entity> tilemaps;
};

// On each layer tilemap: where in the map it came from.
struct TiledMapTileLayer {
  std::string layer_name;
  std::string tileset_name;
  uint32_t layer_index = 0;  // among the map's layers, in file order
};

// Update: builds the layer tilemaps of every map entity whose asset has loaded and that has none
// yet (or has those of another asset, which go).
void spawn_tiled_map_layers(Commands commands, Res<asset::Assets<TiledMap>> maps,
                            Query<Entity, const TiledMapHandle&, const TiledMapLayout*, const TilemapRenderSettings*,
                                  const TiledMapLayers*> roots);

// The Tiled map loader's plugin.
struct TiledMapPlugin {
  void build(App& app);
};

}  // namespace engine::render
