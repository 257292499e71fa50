/*
 * Loads Tiled maps as assets and turns their visible tile layers into tilemap entities below the
 * map entity. The loader parses the file and requests a picture for each tileset that names one;
 * the system then waits until the map is in the asset store, walks its layers and queues the
 * entities through commands. Picture handles and tilesets are matched by position, so both lists
 * must keep the same order and length. TiledMapLayers on the map entity records what was built and
 * stops the system from building it again.
 */
#include "engine/render/tiled_map.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <map>

#include "engine/asset/plugin.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/render/transform.hpp"

namespace engine::render {

namespace {

inline constexpr log::Logger logger{"engine::render::tiled_map"};

namespace fs = std::filesystem;

}  // namespace

asset::LoadResult<TiledMap> load_tiled_map(std::string_view bytes, asset::LoadContext& context) {
  const fs::path root = context.asset_root();
  auto parsed = tiled::parse_map(bytes, root / context.path(), root);
  if (!parsed) return asset::LoadError{parsed.error().message};
  TiledMap loaded;
  loaded.map = std::move(*parsed);
  for (const tiled::Tileset& tileset : loaded.map.tilesets) {
    asset::Handle<Image> picture;
    if (tileset.image) {
      // Works on the path's text alone: with the root /assets, /assets/maps/../a.png becomes
      // a.png, while /other/a.png becomes ../other/a.png and is refused below.
      const fs::path relative = tileset.image->path.lexically_normal().lexically_relative(root);
      const std::string text = relative.generic_string();
      if (relative.empty() || text.starts_with("..") || relative.is_absolute()) {
        return asset::LoadError{fmt::format("tileset \"{}\": its picture {} lies outside the asset folder", tileset.name,
                                            tileset.image->source)};
      }
      picture = context.load<Image>(text);
    }
    // Pushed even when the tileset has no picture, because tile_layer looks handles up by the
    // tileset's index.
    loaded.tileset_pictures.push_back(std::move(picture));
  }
  return loaded;
}

namespace {

// Holds references to the system's commands, map and list, so it must not outlive the call that
// makes it. The running index is shared by all levels of nested groups.
struct LayerBuild {
  Commands& commands;
  const TiledMap& map;
  Entity root;
  TiledMapLayout layout;
  TilemapRenderSettings settings;
  std::vector<Entity>& tilemaps;
  uint32_t next_index = 0;

  void layers(const std::vector<tiled::Layer>& list) {
    for (const tiled::Layer& layer : list) {
      // Taken before any layer is skipped, so object and hidden layers use up a number too: after
      // ground (0) and an object layer (1), the next layer is 2 and lies two spacings forward.
      const uint32_t index = next_index++;
      if (const auto* group = layer.as<tiled::GroupLayer>()) {
        // A hidden group is not entered, so the layers in it are not drawn and take no numbers.
        if (layer.visible) layers(group->layers);
        continue;
      }
      const auto* tiles = layer.as<tiled::TileLayer>();
      if (!tiles || !layer.visible) continue;
      if (tiles->tiles.empty()) {
        logger.warn("Layer \"{}\" holds no fixed grid of tiles (an infinite map?); it is not drawn", layer.name);
        continue;
      }
      tile_layer(layer, *tiles, index);
    }
  }

  void tile_layer(const tiled::Layer& layer, const tiled::TileLayer& tiles, uint32_t index) {
    // A tilemap has a single texture, so a layer that mixes tilesets is split into one tilemap for
    // each. The references kept here point into the map, which must stay unchanged until the tiles
    // are spawned.
    const tiled::Map& m = map.map;
    // The tiles of each tileset the layer uses, by the tileset's position in the map.
    std::map<std::size_t, std::vector<std::pair<TilePos, const tiled::TileRef*>>> by_tileset;
    for (uint32_t row = 0; row < tiles.height; ++row) {
      for (uint32_t column = 0; column < tiles.width; ++column) {
        const tiled::TileRef& ref = tiles.at(column, row);
        if (ref.empty()) continue;
        const tiled::Tileset* tileset = tiled::tileset_for(m, ref.gid);
        if (!tileset) continue;
        // Relies on tileset_for returning a pointer into this same vector; the distance from its
        // start is the index.
        const std::size_t ts = static_cast<std::size_t>(tileset - m.tilesets.data());
        // The file counts rows from the top and TilePos from the bottom: with a height of 2, row 0
        // becomes y = 1.
        by_tileset[ts].push_back({TilePos{column, tiles.height - 1 - row}, &ref});
      }
    }
    const float gw = static_cast<float>(m.tile_width), gh = static_cast<float>(m.tile_height);
    // Three tiles of width 4 give -(3 - 1) * 0.5 * 4 = -4, which puts the middle tile's centre at
    // 0.
    const float x0 = layout.centered ? -(static_cast<float>(tiles.width) - 1.0f) * 0.5f * gw : 0.0f;
    const float y0 = layout.centered ? -(static_cast<float>(tiles.height) - 1.0f) * 0.5f * gh : 0.0f;
    for (const auto& [ts, list] : by_tileset) {
      const tiled::Tileset& tileset = m.tilesets[ts];
      if (ts >= map.tileset_pictures.size() || !map.tileset_pictures[ts].valid()) {
        logger.warn("Tileset \"{}\" has no single picture; layer \"{}\" draws none of its tiles", tileset.name, layer.name);
        continue;
      }
      const TilemapSize size{tiles.width, tiles.height};
      // The layer's vertical offset is subtracted because it points down in the file and y points
      // up here. Tilemaps split from one layer share the same depth.
      const Transform placement = Transform::from_xyz(x0 + layer.offset_x, y0 - layer.offset_y,
                                                      static_cast<float>(index) * layout.layer_z_spacing);
      TilemapTexture texture{map.tileset_pictures[ts], {static_cast<float>(tileset.tile_width), static_cast<float>(tileset.tile_height)},
                             std::max<uint32_t>(tileset.columns, 1), tileset.spacing, tileset.margin};
      // Spawned before its tiles, which need its id; the storage needs their ids in turn, so the
      // tilemap's bundle is inserted once the storage is full.
      Entity tilemap = commands
                           .spawn(spatial(placement),
                                  Name{fmt::format("TiledMapTileLayerForTileset({}, {})", layer.name, tileset.name)},
                                  TiledMapTileLayer{layer.name, tileset.name, index})
                           .id();
      TileStorage storage(size);
      for (const auto& [pos, ref] : list) {
        // The texture index counts from the tileset's first gid: gid 4 with a first gid of 1 is
        // tile 3.
        Entity tile = commands
                          .spawn(pos, TileTextureIndex{ref->gid - tileset.first_gid},
                                 TileFlip{ref->flips.horizontal, ref->flips.vertical, ref->flips.diagonal}, TileVisible{},
                                 TilemapId{tilemap})
                          .id();
        storage.set(pos, tile);
        commands.entity(tilemap).add_child(tile);
      }
      commands.entity(tilemap).insert(TilemapBundle{{size, std::move(storage), std::move(texture), TilemapGridSize{{gw, gh}},
                                                     settings, TilemapChunks{}}});
      commands.entity(root).add_child(tilemap);
      tilemaps.push_back(tilemap);
    }
  }
};

}  // namespace

void spawn_tiled_map_layers(Commands commands, Res<asset::Assets<TiledMap>> maps,
                            Query<Entity, const TiledMapHandle&, const TiledMapLayout*, const TilemapRenderSettings*,
                                  const TiledMapLayers*> roots) {
  for (auto [root, handle, layout, settings, built] : roots) {
    // Compares asset ids, so pointing the handle at another map leads to a rebuild, while an
    // unchanged handle costs nothing more.
    if (built && built->built_for == handle.handle.id()) continue;
    const TiledMap* map = maps->get(handle.handle);
    // Not loaded yet, so the next run tries again; layers of an earlier map stay up until then.
    if (!map) continue;
    if (built) {
      for (Entity old : built->tilemaps) commands.entity(old).despawn_recursive();
    }
    std::vector<Entity> tilemaps;
    LayerBuild build{commands, *map, root, layout ? *layout : TiledMapLayout{}, settings ? *settings : TilemapRenderSettings{},
                     tilemaps};
    build.layers(map->map.layers);
    // A map entity despawned before these commands apply takes its new layers with it.
    commands.add([root, made = tilemaps](World& world) {
      // Runs when the commands are applied, after the spawns queued above. It has its own copy of
      // the list because the insert below moves the original away.
      if (world.contains(root)) return;
      for (Entity tilemap : made) world.despawn_recursive(tilemap);
    });
    // Inserted even when no tilemap was made, or a map with nothing to draw would be walked again
    // at every update.
    commands.entity(root).insert(TiledMapLayers{handle.handle.id(), std::move(tilemaps)});
  }
}

void TiledMapPlugin::build(App& app) {
  // The map loader requests its tileset pictures as images, so their loader is registered here as
  // well.
  register_image_loader(app);
  asset::register_loader<TiledMap>(app, {"tmx"}, load_tiled_map);
  app.add_systems(Update, spawn_tiled_map_layers);
}

}  // namespace engine::render
