/*
 * Keeps the quads of tilemaps in chunks and rebuilds a chunk only when it is marked dirty. Tiles
 * with changed components, and tiles that lost their colour, mark their chunk; a changed tile
 * storage marks the whole tilemap. A last pass then builds the marked chunks of tilemaps whose
 * picture has loaded. The last run's tick and the place reached in the removal log are kept in
 * world resources, so that a later run carries on where this one stopped. Marking comes before
 * building, or a change would show up one update late.
 */
#include "engine/render/tilemap.hpp"

#include <set>

#include "engine/asset/assets.hpp"
#include "engine/render/transform.hpp"

namespace engine::render {

namespace {

// How far inside a tile's pixel rectangle its texture coordinates stay, in pixels: enough that a
// fragment on the tile's edge never samples the neighbouring tile of the tileset.
constexpr float kUvInset = 0.01f;

using ChunkKey = std::pair<uint32_t, uint32_t>;

// With chunks of 2 by 1, tile (2, 1) falls in chunk (1, 1). A chunk size of 0 counts as 1 to avoid
// dividing by zero, and the same limit has to be used wherever chunk bounds are worked out.
ChunkKey chunk_of(TilePos p, const TilemapRenderSettings& settings) {
  const uint32_t cw = std::max<uint32_t>(settings.render_chunk_size[0], 1);
  const uint32_t ch = std::max<uint32_t>(settings.render_chunk_size[1], 1);
  return {p.x / cw, p.y / ch};
}

// Replaces the chunk's vertices with four for each drawable tile, row by row from the bottom left.
// Tiles that are absent, hidden or outside the picture add nothing, so a tile's vertices have no
// fixed place in the list.
void build_chunk(TilemapChunks::Chunk& chunk, ChunkKey key, const TileStorage& storage, const TilemapTexture& texture,
                 const TilemapGridSize& grid, const TilemapRenderSettings& settings, const Image& picture,
                 const Query<const TileTextureIndex*, const TileColor*, const TileFlip*, const TileVisible*>& tiles) {
  chunk.vertices.clear();
  const uint32_t cw = std::max<uint32_t>(settings.render_chunk_size[0], 1);
  const uint32_t ch = std::max<uint32_t>(settings.render_chunk_size[1], 1);
  const uint32_t x0 = key.first * cw, y0 = key.second * ch;
  // Cuts chunks at the map's edge: in a map 3 wide with chunks of 2, the second covers x = 2
  // alone. The sum is made in 64 bits so that it cannot wrap before the cut.
  const uint32_t x1 = std::min<uint64_t>(uint64_t{x0} + cw, storage.size.x), y1 = std::min<uint64_t>(uint64_t{y0} + ch, storage.size.y);
  const float tw = texture.tile_size.x, th = texture.tile_size.y;
  // Negative and NaN sizes become 0 here, and the check in the loop then skips every tile.
  const uint32_t tile_w = tw > 0.0f ? static_cast<uint32_t>(tw) : 0, tile_h = th > 0.0f ? static_cast<uint32_t>(th) : 0;
  const uint32_t columns = std::max<uint32_t>(texture.columns, 1);
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      const std::optional<Entity> tile = storage.get({x, y});
      if (!tile) continue;
      auto data = tiles.get(*tile);
      if (!data) continue;
      auto [index, color, flip, visible] = *data;
      // A tile without TileVisible is drawn; it takes a false value to hide it.
      if (visible && !visible->value) continue;
      const uint32_t i = index ? index->value : 0;
      // Index 3 in a picture of 2 columns is column 1, row 1; with 4 pixel tiles and no margin or
      // spacing that starts at pixel (4, 4).
      const uint64_t px = uint64_t{texture.margin} + uint64_t{i % columns} * (tile_w + texture.spacing);
      const uint64_t py = uint64_t{texture.margin} + uint64_t{i / columns} * (tile_h + texture.spacing);
      // An index past the end of the picture is left out, as its coordinates would point beyond
      // the image.
      if (tile_w == 0 || tile_h == 0 || px + tile_w > picture.width || py + tile_h > picture.height) continue;
      const float pw = static_cast<float>(picture.width), ph = static_cast<float>(picture.height);
      const float u0 = (static_cast<float>(px) + kUvInset) / pw, u1 = (static_cast<float>(px + tile_w) - kUvInset) / pw;
      const float v0 = (static_cast<float>(py) + kUvInset) / ph, v1 = (static_cast<float>(py + tile_h) - kUvInset) / ph;
      // The grid places the tile's centre, but the quad takes its size from the tileset, so tiles
      // larger than a cell spread evenly over their neighbours.
      const float cx = static_cast<float>(x) * grid.size.x, cy = static_cast<float>(y) * grid.size.y;
      const std::array<uint8_t, 4> rgba = color ? color->color.to_srgba_bytes() : std::array<uint8_t, 4>{255, 255, 255, 255};
      // Corners bottom-left, bottom-right, top-right, top-left, as (s, t) over the tile's picture
      // (s right, t down), then flipped as the tile says: vertically, horizontally, diagonally.
      const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
      const float offsets[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
      for (int k = 0; k < 4; ++k) {
        float s = corners[k][0], t = corners[k][1];
        if (flip) {
          // The order matters because the diagonal flip swaps what the others have produced. With
          // x and d set, the bottom-right corner (1, 1) goes to (0, 1) and then (1, 0); swapping
          // first would end at (0, 1).
          if (flip->y) t = 1.0f - t;
          if (flip->x) s = 1.0f - s;
          if (flip->d) std::swap(s, t);
        }
        chunk.vertices.push_back({cx + offsets[k][0] * tw, cy + offsets[k][1] * th, u0 + s * (u1 - u0), v0 + t * (v1 - v0), rgba});
      }
    }
  }
  chunk.dirty = false;
  // Goes up once per build, so a rebuilt chunk can be told from an untouched one.
  ++chunk.version;
}

}  // namespace

void update_tilemap_chunks(World& world) {
  // Tiles changed since the last run mark their chunks.
  struct LastRun {
    Tick tick = 0;
  };
  auto& last = world.init_resource<LastRun>();
  // Covers what changed between the previous run and this one; storing the new tick right after
  // keeps the next run from seeing the same changes again.
  const SystemTicks ticks{last.tick, world.increment_change_tick()};
  last.tick = ticks.this_run;

  Query<const TilemapId&, const TilePos&,
        Or<Changed<TileColor>, Changed<TileTextureIndex>, Changed<TileFlip>, Changed<TileVisible>, Changed<TilePos>, Changed<TilemapId>>>
      changed(world, ticks);
  for (auto [id, pos] : changed) {
    Mut<TilemapChunks> chunks = world.get_mut<TilemapChunks>(id.tilemap);
    const TilemapRenderSettings* settings = world.get<TilemapRenderSettings>(id.tilemap);
    if (!chunks) continue;
    const ChunkKey key = chunk_of(pos, settings ? *settings : TilemapRenderSettings{});
    // Bypassed so that setting a mark does not itself count as a change to the component. The
    // lookup adds the chunk if it is not there yet.
    chunks.bypass_change_detection().chunks[key].dirty = true;
  }
  // A tile that lost its colour is drawn white again.
  auto& removed_colors = world.removed_log(type_id<TileColor>());
  // A removed component can no longer be found by a change query, so removals are read from the
  // world's log, starting at the entry after the last one handled.
  struct RemovedCursor {
    uint64_t next = 0;
  };
  auto& cursor = world.init_resource<RemovedCursor>();
  // Jumps forward when the log no longer holds the entries the cursor points at.
  cursor.next = std::max(cursor.next, removed_colors.first_id());
  for (; cursor.next < removed_colors.end_id(); ++cursor.next) {
    const Entity tile = removed_colors.at(cursor.next);
    const TilemapId* id = world.get<TilemapId>(tile);
    const TilePos* pos = world.get<TilePos>(tile);
    // A tile that no longer has its map id or position cannot be traced to a chunk.
    if (!id || !pos) continue;
    Mut<TilemapChunks> chunks = world.get_mut<TilemapChunks>(id->tilemap);
    if (!chunks) continue;
    const TilemapRenderSettings* settings = world.get<TilemapRenderSettings>(id->tilemap);
    chunks.bypass_change_detection().chunks[chunk_of(*pos, settings ? *settings : TilemapRenderSettings{})].dirty = true;
  }

  const auto* images = world.get_resource<asset::Assets<Image>>();
  Query<const TileTextureIndex*, const TileColor*, const TileFlip*, const TileVisible*> tiles(world, ticks);
  Query<TilemapChunks&, Changed<TileStorage>> restocked(world, ticks);
  for (Mut<TilemapChunks> chunks : restocked) chunks.bypass_change_detection().all_dirty = true;
  Query<TilemapChunks&, const TileStorage&, const TilemapTexture&, const TilemapGridSize&, const TilemapRenderSettings*> maps(world, ticks);
  for (auto [chunks_mut, storage, texture, grid, settings_ptr] : maps) {
    TilemapChunks& chunks = chunks_mut.bypass_change_detection();
    const TilemapRenderSettings settings = settings_ptr ? *settings_ptr : TilemapRenderSettings{};
    const Image* picture = images ? images->get(texture.image) : nullptr;
    // Skipping comes before any mark is cleared, so everything noted while the picture loads is
    // still built later.
    if (!picture) continue;  // built once the tileset has loaded
    if (chunks.all_dirty) {
      chunks.all_dirty = false;
      const uint32_t cw = std::max<uint32_t>(settings.render_chunk_size[0], 1);
      const uint32_t ch = std::max<uint32_t>(settings.render_chunk_size[1], 1);
      const TileStorage& s = storage;
      // Lays the chunks out anew from the storage's size, which drops those outside it: 3 by 2
      // tiles in chunks of 2 by 1 give two columns and two rows.
      std::map<ChunkKey, TilemapChunks::Chunk> fresh;
      for (uint32_t cy = 0; uint64_t{cy} * ch < s.size.y; ++cy) {
        for (uint32_t cx = 0; uint64_t{cx} * cw < s.size.x; ++cx) {
          TilemapChunks::Chunk chunk;
          auto old = chunks.chunks.find({cx, cy});
          // Carried over so that the number keeps rising; starting again could repeat a version
          // that stood for other vertices.
          if (old != chunks.chunks.end()) chunk.version = old->second.version;
          fresh.emplace(ChunkKey{cx, cy}, std::move(chunk));
        }
      }
      chunks.chunks = std::move(fresh);
    }
    for (auto& [key, chunk] : chunks.chunks) {
      if (!chunk.dirty) continue;
      build_chunk(chunk, key, storage, texture, grid, settings, *picture, tiles);
      ++chunks.builds;
    }
  }
}

// In PostUpdate, so that tiles changed by systems in Update are rebuilt within the same frame.
void TilemapPlugin::build(App& app) { app.add_systems(PostUpdate, system(update_tilemap_chunks).after(propagate_transforms)); }

}  // namespace engine::render
