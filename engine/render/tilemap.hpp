#pragma once
// Tile maps: a layer of tiles drawn from one tileset picture. The layer entity (the tilemap) holds
// the grid and a storage of its tile entities; each tile entity holds its position, its index in
// the tileset and, optionally, a colour that tints it (an alpha below 1 makes it translucent).
//
// Tiles are drawn in a background pass under every sprite, from static chunk buffers: the grid is
// cut into chunks (64 × 64 tiles by default) whose vertices are built once and built again only
// when one of their tiles changes. The tilemap's origin is the centre of tile (0, 0), the
// bottom-left one; tile (x, y) lies x grid steps right and y up from it.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/handle.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/color.hpp"
#include "engine/render/image.hpp"

namespace engine::render {

struct TilePos {
  uint32_t x = 0;
  uint32_t y = 0;
  bool operator==(const TilePos&) const = default;
};

struct TilemapSize {
  uint32_t x = 0;
  uint32_t y = 0;
  uint64_t count() const { return uint64_t{x} * y; }
  bool operator==(const TilemapSize&) const = default;
};

// The tileset picture and how it is cut: tiles of tile_size pixels in `columns` columns, `spacing`
// pixels apart after a `margin` around the picture.
struct TilemapTexture {
  asset::Handle<Image> image;
  Vec2 tile_size{};
  uint32_t columns = 1;
  uint32_t spacing = 0;
  uint32_t margin = 0;
};

// The distance between tile centres, in the tilemap's own units.
struct TilemapGridSize {
  Vec2 size{};
};

struct TilemapRenderSettings {
  std::array<uint32_t, 2> render_chunk_size{64, 64};
  bool y_sort = false;
};

// The tilemap's tile entities, one cell per position (row by row from the bottom-left).
struct TileStorage {
  TilemapSize size;
  std::vector<std::optional<Entity>> cells;

  explicit TileStorage(TilemapSize s = {}) : size(s), cells(static_cast<std::size_t>(s.count())) {}
  bool in_bounds(TilePos p) const { return p.x < size.x && p.y < size.y; }
  std::optional<Entity> get(TilePos p) const { return in_bounds(p) ? cells[index(p)] : std::nullopt; }
  void set(TilePos p, Entity e) {
    if (in_bounds(p)) cells[index(p)] = e;
  }
  void remove(TilePos p) {
    if (in_bounds(p)) cells[index(p)].reset();
  }
  std::size_t index(TilePos p) const { return std::size_t{p.y} * size.x + p.x; }
};

// On each tile entity: its tilemap.
struct TilemapId {
  Entity tilemap;
};
struct TileTextureIndex {
  uint32_t value = 0;
  bool operator==(const TileTextureIndex&) const = default;
};
struct TileColor {
  Color color = Color::white();
  bool operator==(const TileColor&) const = default;
};
struct TileFlip {
  bool x = false;
  bool y = false;
  bool d = false;  // swap the picture's x and y (with the others: quarter turns)
  bool operator==(const TileFlip&) const = default;
};
struct TileVisible {
  bool value = true;
  bool operator==(const TileVisible&) const = default;
};

// On each tilemap: its chunks' vertices as the renderer uploads them, built from the tiles.
struct TilemapChunks {
  struct Vertex {
    float x, y;  // in the tilemap's own space
    float u, v;  // 0..1 over the tileset picture
    std::array<uint8_t, 4> color;
  };
  struct Chunk {
    std::vector<Vertex> vertices;  // four a tile: bottom-left, bottom-right, top-right, top-left
    uint64_t version = 0;          // grows with every build
    bool dirty = true;
  };
  std::map<std::pair<uint32_t, uint32_t>, Chunk> chunks;  // by chunk column and row
  uint64_t builds = 0;                                    // chunk builds so far
  bool all_dirty = true;
};

// The components of a tilemap (its chunks start empty and are built from its tiles).
using TilemapBundle = Bundle<TilemapSize, TileStorage, TilemapTexture, TilemapGridSize, TilemapRenderSettings, TilemapChunks>;

// PostUpdate, after transforms: marks the chunks whose tiles changed (added, recoloured,
// re-indexed, flipped, shown or hidden, colour removed) and builds them again.
void update_tilemap_chunks(World& world);

// The tile-map renderer's plugin (the chunk builder; the draw pass is the renderer's).
struct TilemapPlugin {
  void build(App& app);
};

}  // namespace engine::render
