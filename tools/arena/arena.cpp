/*
 * Lays out four connected game maps in memory and returns them as text: an arena.world index, then
 * one Tiled TMX document per map. Each map function fills a Level by painting ground, placing
 * walls and gameplay objects, and finally scattering obstacles over the cells nothing has claimed.
 * The shared busy_ grid ties these steps together: placing something marks cells, and scatter
 * reads the marks. Portals name their target map and are resolved only when all four levels exist,
 * so lay_out builds the whole world first, checks every level, and then turns each into text. A
 * broken layout rule throws and nothing is returned.
 */
#include "tools/arena/arena.hpp"

#include "tools/tileset/tileset.hpp"

#include <fmt/format.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tools::arena {

namespace {

using tileset::Tile;

constexpr int kTiles = 40;       // every map is 40 × 40 tiles
constexpr int kTilePx = 32;      // of 32 × 32 pixels
constexpr int kMapPx = kTiles * kTilePx;
constexpr int kWorldGap = 64;    // pixels of nothing between neighbouring maps
// 1280 + 64 = 1344 pixels. A level's column and row are multiplied by this to give its top-left
// corner in the world, so the map at row -1 lies at y = -1344, which is north because y grows
// downwards here.
constexpr int kStride = kMapPx + kWorldGap;
constexpr const char* kTilesetPath = "tilesets/terrain.tsx";

// Clearances, in pixels, that keep a player's capsule (radius 20 and half length 15 world units,
// about 11 × 19 pixels) from starting inside a wall or on a portal.
constexpr float kPointClearance = 14.0f;
// More than the roughly 19 pixels the capsule reaches from its centre at its longest, so a player
// arriving this far from a portal does not touch it.
constexpr float kArrivalClearance = 24.0f;

struct TileRect {
  int x, y, w, h;  // in tiles

  bool holds(int tx, int ty) const { return tx >= x && tx < x + w && ty >= y && ty < y + h; }
};

struct Box {
  float x, y, w, h;  // in pixels, top-left corner and size

  // Distance from p to the box (0 inside).
  float distance(float px, float py) const {
    // At most one of the two differences is positive, and neither is when px lies within the box's
    // width. For a box from 32 to 64 and px = 80 they are -48 and 16, so dx is 16.
    float dx = std::max({x - px, 0.0f, px - (x + w)});
    float dy = std::max({y - py, 0.0f, py - (y + h)});
    return std::sqrt(dx * dx + dy * dy);
  }
  // The comparisons are strict, so boxes that merely share an edge do not overlap.
  bool overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

Box box(TileRect r) {
  return {static_cast<float>(r.x * kTilePx), static_cast<float>(r.y * kTilePx), static_cast<float>(r.w * kTilePx),
          static_cast<float>(r.h * kTilePx)};
}

struct Property {
  std::string name;
  // tmx leaves the type attribute out when this is empty.
  std::string type;  // empty for a string
  std::string value;
};

struct Object {
  enum class Kind { Rectangle, Ellipse, Point } kind = Kind::Point;
  std::string name;
  Box area{};  // a point keeps its position in x, y
  std::vector<Property> properties;
};

// A portal as the map function states it. The target may not have been built yet, so it stays a
// name and a point in that map until tmx can look up where the target lies in the world.
struct PortalPlan {
  Box area;
  std::string target;  // file name without ".tmx"
  float arrive_x, arrive_y;  // pixels in the target map
};

// How tmx writes the tile layers of a map. Csv lists the cell ids as text; the other two pack each
// id into four bytes, compress the lot and write it as base64. The cells are the same either way.
enum class Encoding { Csv, Base64Zlib, Base64Zstd };

// One map as it is being laid out: four tile layers (ground, obstacles, decoration and the
// translucent tree tops) and the gameplay objects.
class Level {
 public:
  // The file name must end in ".tmx", since name() cuts off its last four characters. Column and
  // row may be negative. Changing the seed rerolls the ground variants, scattered obstacles and
  // decoration of this map.
  Level(std::string file, std::string title, std::string lvl_range, int world_column, int world_row, uint32_t seed,
        Encoding encoding)
      : file_(std::move(file)), title_(std::move(title)), lvl_range_(std::move(lvl_range)),
        world_x_(world_column * kStride), world_y_(world_row * kStride), seed_(seed), encoding_(encoding) {
    ground_.fill(0);
    obstacles_.fill(0);
    decor_.fill(0);
    treetops_.fill(0);
    busy_.fill(false);
  }

  // --- tiles

  // Covers the map with `base`, sprinkled with variants by their share of the cells.
  void ground(Tile base, std::vector<std::pair<Tile, float>> variants) {
    // Overwrites the whole ground layer, so it has to run before floor and water.
    for (int ty = 0; ty < kTiles; ++ty) {
      for (int tx = 0; tx < kTiles; ++tx) {
        float roll = noise(tx, ty, 1);
        Tile tile = base;
        // The shares are taken off the roll one after another. With shares 0.14, 0.05 and 0.03, a
        // roll of 0.16 misses the first, drops to 0.02 and picks the second; a roll of 0.5
        // outlasts all three and keeps the base tile. The shares should therefore add up to no
        // more than 1.
        for (auto [variant, share] : variants) {
          if (roll < share) {
            tile = variant;
            break;
          }
          roll -= share;
        }
        set(ground_, tx, ty, tile);
      }
    }
  }

  // Ground of another kind (roads, plazas, floors); marks the cells as kept clear of scattered
  // obstacles and decoration.
  void floor(TileRect r, Tile tile) {
    // The rectangle must lie on the map: set skips cells outside it, but busy_ is indexed without
    // a range check. The same holds for wall, water and prop.
    for_cells(r, [&](int tx, int ty) {
      set(ground_, tx, ty, tile);
      busy_[index(tx, ty)] = true;
    });
  }

  // --- walls

  void wall(TileRect r, Tile art) {
    for_cells(r, [&](int tx, int ty) {
      set(obstacles_, tx, ty, art);
      busy_[index(tx, ty)] = true;
    });
    // The run becomes one collision object however many tiles it has: {15, 9, 4, 1} gives a single
    // 128 × 32 pixel rectangle at (480, 288).
    add(walls_, {Object::Kind::Rectangle, "wall", box(r), {}});
  }

  // The four walls around the map's edge.
  void border(Tile art) {
    wall({0, 0, kTiles, 1}, art);
    wall({0, kTiles - 1, kTiles, 1}, art);
    // The side walls start at row 1 and are two tiles shorter, so the corners belong to the top
    // and bottom walls and no two rectangles overlap.
    wall({0, 1, 1, kTiles - 2}, art);
    wall({kTiles - 1, 1, 1, kTiles - 2}, art);
  }

  // Open water: impassable, with deep water in its middle.
  void water(TileRect r) {
    for_cells(r, [&](int tx, int ty) {
      // Inner means at least one cell from every edge. A 6 × 5 pond gets 4 × 3 deep cells; water
      // only two tiles wide or high gets none.
      bool inner = tx > r.x && tx < r.x + r.w - 1 && ty > r.y && ty < r.y + r.h - 1;
      set(ground_, tx, ty, inner ? Tile::DeepWater : Tile::Water);
      busy_[index(tx, ty)] = true;
    });
    // Water blocks movement as a wall does, so it shares walls_. The name matters: check uses it
    // to tell water from walls when a portal overlaps a rectangle.
    add(walls_, {Object::Kind::Rectangle, "water", box(r), {}});
  }

  // A round obstacle standing on one tile; its ellipse is (dx, dy, w, h) pixels within the tile.
  // A broad tree also spreads its crown over the cells around it in the tree-top layer.
  void prop(int tx, int ty, Tile art) {
    set(obstacles_, tx, ty, art);
    if (art == Tile::Tree) crown(tx, ty);
    busy_[index(tx, ty)] = true;
    Box footprint = footprint_of(art);
    // Moves the footprint from tile to map pixels: a tree at tile (5, 4) with offset (6, 4) gets
    // its ellipse at (166, 132).
    footprint.x += static_cast<float>(tx * kTilePx);
    footprint.y += static_cast<float>(ty * kTilePx);
    add(walls_, {Object::Kind::Ellipse, name_of(art), footprint, {}});
  }

  // --- gameplay objects

  void spawn(uint32_t team, float x, float y) { point(spawns_, "spawn", x, y, "team", team); }
  void item(uint32_t id, float x, float y) { point(items_, "item", x, y, "id", id); }
  void buff(uint32_t id, float x, float y) { point(buffs_, "buff", x, y, "id", id); }
  void monster(uint32_t id, float x, float y) { point(monsters_, "monster", x, y, "id", id); }
  void npc(uint32_t id, float x, float y) { point(npcs_, "npc", x, y, "id", id); }

  // The area should be aligned to tiles, because the glyphs go on its four corner cells. No cells
  // are marked busy here, so the floor below has to do that or scatter may put something over the
  // glyphs.
  void revive(uint32_t team, Box area, Tile glyph) {
    add(revive_, {Object::Kind::Rectangle, team == 0 ? "revive A" : "revive B", area,
                  {{"team", "int", std::to_string(team)}}});
    // The far corners step back one tile to stay inside: for {64, 512, 192, 256} the glyphs land
    // on tiles (2, 16), (7, 16), (2, 23) and (7, 23).
    for (auto [cx, cy] : {std::pair{area.x, area.y}, std::pair{area.x + area.w - kTilePx, area.y},
                          std::pair{area.x, area.y + area.h - kTilePx},
                          std::pair{area.x + area.w - kTilePx, area.y + area.h - kTilePx}}) {
      set(decor_, static_cast<int>(cx) / kTilePx, static_cast<int>(cy) / kTilePx, glyph);
    }
  }

  // A doorway to `target` (a map file name without ".tmx"), arriving at (arrive_x, arrive_y) pixels
  // of that map.
  void portal(Box area, std::string target, float arrive_x, float arrive_y) {
    portal_plans_.push_back({area, std::move(target), arrive_x, arrive_y});
    // Visits every tile the area touches, even partly. The area {608, 40, 64, 40} covers columns
    // 19 to 20 and rows 1 to 2, as row 2 starts at pixel 64, before the area ends at 80.
    for (int ty = static_cast<int>(area.y) / kTilePx; ty * kTilePx < area.y + area.h; ++ty) {
      for (int tx = static_cast<int>(area.x) / kTilePx; tx * kTilePx < area.x + area.w; ++tx) {
        set(decor_, tx, ty, Tile::PortalGlyph);
        keep_clear_around(tx, ty, 2);
      }
    }
  }

  // Keeps the cells around (x, y) pixels free of scattered obstacles: where someone arrives.
  void keep_clear(float x, float y) { keep_clear_around(static_cast<int>(x) / kTilePx, static_cast<int>(y) / kTilePx, 2); }

  // Scatters round obstacles over the free cells, then decoration over what is still free.
  void scatter(Tile obstacle, float obstacle_share, std::vector<std::pair<Tile, float>> decorations) {
    // Runs after everything that must stay clear has been placed, since it only respects cells
    // already marked busy. The outer ring is left out because the border stands there.
    for (int ty = 1; ty < kTiles - 1; ++ty) {
      for (int tx = 1; tx < kTiles - 1; ++tx) {
        if (busy_[index(tx, ty)]) continue;
        // The comparison is strict and noise can be 0 but never negative, so a share of 0 places
        // no obstacle at all.
        if (noise(tx, ty, 2) < obstacle_share) {
          prop(tx, ty, obstacle);
          continue;
        }
        // A fresh salt is needed here. Cells that get this far rolled at least obstacle_share with
        // salt 2, so reusing that roll with a share of 0.11 would mean a first decoration with
        // share 0.06 never appeared.
        float roll = noise(tx, ty, 3);
        for (auto [tile, share] : decorations) {
          if (roll < share) {
            set(decor_, tx, ty, tile);
            break;
          }
          roll -= share;
        }
      }
    }
  }

  // --- reading back

  const std::string& file() const { return file_; }
  // The map's name as portals use it: "bo_grass.tmx" gives "bo_grass".
  std::string name() const { return file_.substr(0, file_.size() - 4); }
  int world_x() const { return world_x_; }
  int world_y() const { return world_y_; }

  std::string tmx(const std::vector<Level>& world) const;
  void check(const std::vector<Level>& world) const;

 private:
  using Cells = std::array<uint32_t, kTiles * kTiles>;

  // Row by row from the top-left, the order in which tmx writes the cells. The caller must keep tx
  // and ty within the map.
  static int index(int tx, int ty) { return ty * kTiles + tx; }
  static void set(Cells& cells, int tx, int ty, Tile tile) {
    // The stored value is the tile's number plus one, because the tileset's firstgid is 1 and 0
    // stands for an empty cell. Cells outside the map are dropped, which lets a crown hang over
    // the edge.
    if (tx >= 0 && ty >= 0 && tx < kTiles && ty < kTiles) cells[index(tx, ty)] = static_cast<uint32_t>(tile) + 1;
  }
  template <class F>
  static void for_cells(TileRect r, F&& f) {
    for (int ty = r.y; ty < r.y + r.h; ++ty) {
      for (int tx = r.x; tx < r.x + r.w; ++tx) f(tx, ty);
    }
  }

  // A pseudo-random value in [0, 1) that depends only on the cell, the seed and the salt. There is
  // no running state, so the maps come out the same each time and one cell's roll does not shift
  // another's.
  float noise(int tx, int ty, uint32_t salt) const {
    // Multiplying the seed by 16 keeps salts 0 to 15 of one seed apart from those of the next:
    // seed 11 with salt 1 gives 177, seed 23 with salt 1 gives 369. The products wrap around as
    // unsigned arithmetic does.
    uint32_t h = static_cast<uint32_t>(tx) * 0x8da6b343u ^ static_cast<uint32_t>(ty) * 0xd8163841u ^
                 (seed_ * 16 + salt) * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2 to the 24th. The
    // largest result therefore stays below 1 instead of rounding up to it.
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
  }

  // Offset and size of the collision ellipse within the 32 × 32 tile. Each one stays inside its
  // tile, so obstacles on neighbouring cells do not overlap.
  static Box footprint_of(Tile art) {
    switch (art) {
      case Tile::Tree: return {6, 4, 20, 20};
      case Tile::PineTree: return {8, 12, 16, 16};
      case Tile::Boulder: return {4, 4, 24, 24};
      case Tile::Cactus: return {10, 5, 12, 24};  // upright, as the collision stage stands capsules
      default: return {4, 4, 24, 24};
    }
  }
  static std::string name_of(Tile art) {
    switch (art) {
      case Tile::Tree: return "tree";
      case Tile::PineTree: return "pine";
      case Tile::Boulder: return "boulder";
      case Tile::Cactus: return "cactus";
      default: return "rock";
    }
  }

  // The 3 × 3 crown around (tx, ty), unless it would overlap another crown (a tree in a thicket
  // keeps only its own tile's leaves).
  void crown(int tx, int ty) {
    // Looks at all nine cells before writing any, so a crown is drawn whole or not at all and
    // never cuts into one already there.
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = tx + dx, y = ty + dy;
        if (x >= 0 && y >= 0 && x < kTiles && y < kTiles && treetops_[index(x, y)] != 0) return;
      }
    }
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        // Relies on the nine crown tiles being consecutive in Tile, row by row from the
        // north-west: the piece to the east (dx = 1, dy = 0) is CrownNW + 5.
        const auto piece = static_cast<Tile>(static_cast<uint32_t>(Tile::CrownNW) + static_cast<uint32_t>((dy + 1) * 3 + dx + 1));
        set(treetops_, tx + dx, ty + dy, piece);
      }
    }
  }

  // Marks a square of 2 × reach + 1 cells a side, clipped to the map. With reach 2, the nearest
  // cell scatter can still use begins at least 64 pixels from any point in the middle cell, beyond
  // both clearances.
  void keep_clear_around(int tx, int ty, int reach) {
    for (int y = ty - reach; y <= ty + reach; ++y) {
      for (int x = tx - reach; x <= tx + reach; ++x) {
        if (x >= 0 && y >= 0 && x < kTiles && y < kTiles) busy_[index(x, y)] = true;
      }
    }
  }

  void point(std::vector<Object>& layer, std::string_view what, float x, float y, std::string property, uint32_t value) {
    add(layer, {Object::Kind::Point, std::string(what), {x, y, 0, 0}, {{std::move(property), "int", std::to_string(value)}}});
    // Holds off only what scatter places later. Walls and props set by hand ignore the mark, and
    // check finds those that come too close.
    keep_clear(x, y);
  }
  void add(std::vector<Object>& layer, Object object) { layer.push_back(std::move(object)); }

  std::string file_, title_, lvl_range_;
  // Top-left corner of the map in world pixels.
  int world_x_, world_y_;
  uint32_t seed_;
  Encoding encoding_;
  // Tile ids as written to the file, with 0 for an empty cell.
  Cells ground_{}, obstacles_{}, decor_{}, treetops_{};
  // Cells that scatter must leave alone; nothing else reads it and it is not written out.
  std::array<bool, kTiles * kTiles> busy_{};
  // walls_ holds everything that blocks movement: wall and water rectangles and the ellipses of
  // props.
  std::vector<Object> walls_, revive_, spawns_, items_, buffs_, monsters_, npcs_;
  std::vector<PortalPlan> portal_plans_;
};

// The result refers into world and lives only as long as that vector. An unknown name, such as a
// misspelt portal target, throws.
const Level& find(const std::vector<Level>& world, std::string_view name) {
  for (const Level& level : world) {
    if (level.name() == name) return level;
  }
  throw std::runtime_error(fmt::format("no map named {}", name));
}

// Makes text fit for a double-quoted XML attribute. Only property values pass through it; names
// and types are written as they are.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Packs three bytes into four characters and pads the last group with '='. The single byte 0x4D
// gives n = 0x4D0000, whose top two groups of six bits are 19 and 16, so the result is "TQ==".
std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) n |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::vector<uint8_t> zstd_compress(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
  const std::size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 19);
  if (ZSTD_isError(size) != 0) throw std::runtime_error("zstd could not compress a tile layer");
  out.resize(size);
  return out;
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& bytes) {
  // Starts as the largest size the result can have; compress2 replaces it with the real one, to
  // which the buffer is then cut.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) {
    throw std::runtime_error("zlib could not compress a tile layer");
  }
  out.resize(size);
  return out;
}

// The pixels-from-centre arrival point that a portal of `from` writes for a point of `to`.
std::pair<int, int> arrival_from_centre(const Level& from, const Level& to, float x, float y) {
  // The offset is measured in pixels from the centre of the map the portal stands in, not the one
  // it leads to. From the map at (0, 0) to the one at (0, -1344), arrival point (640, 1120)
  // becomes (0, -864).
  return {to.world_x() - from.world_x() + static_cast<int>(x) - kMapPx / 2,
          to.world_y() - from.world_y() + static_cast<int>(y) - kMapPx / 2};
}

std::string Level::tmx(const std::vector<Level>& world) const {
  std::string out;
  // Layers and objects are numbered across the whole map. The counters end at the next unused ids,
  // which the map header has to state, so the layers are built in a string of their own before the
  // header is written.
  int next_layer = 1, next_object = 1;
  auto properties = [](const std::vector<Property>& list, std::string_view indent) {
    if (list.empty()) return std::string();
    std::string text = fmt::format("{}<properties>\n", indent);
    for (const Property& p : list) {
      text += p.type.empty() ? fmt::format("{} <property name=\"{}\" value=\"{}\"/>\n", indent, p.name, escape(p.value))
                             : fmt::format("{} <property name=\"{}\" type=\"{}\" value=\"{}\"/>\n", indent, p.name,
                                           p.type, escape(p.value));
    }
    return text + fmt::format("{}</properties>\n", indent);
  };

  std::string layers;
  auto tile_layer = [&](std::string_view name, const Cells& cells, std::string_view opacity = {}) {
    layers += fmt::format(" <layer id=\"{}\" name=\"{}\" width=\"{}\" height=\"{}\"{}>\n", next_layer++, name, kTiles,
                          kTiles, opacity.empty() ? std::string() : fmt::format(" opacity=\"{}\"", opacity));
    if (encoding_ == Encoding::Csv) {
      layers += "  <data encoding=\"csv\">\n";
      for (int ty = 0; ty < kTiles; ++ty) {
        for (int tx = 0; tx < kTiles; ++tx) {
          layers += std::to_string(cells[index(tx, ty)]);
          // A comma follows each cell but the very last, including those at the end of a row.
          if (tx + 1 < kTiles || ty + 1 < kTiles) layers += ',';
        }
        layers += '\n';
      }
      layers += "</data>\n";
    } else {
      std::vector<uint8_t> bytes;
      for (uint32_t gid : cells) {
        // Lowest byte first, the order TMX prescribes for binary layers whatever machine this runs
        // on. The 1600 cells make 6400 bytes before compression.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(gid >> shift));
      }
      const bool zstd = encoding_ == Encoding::Base64Zstd;
      layers += fmt::format("  <data encoding=\"base64\" compression=\"{}\">\n   {}\n  </data>\n", zstd ? "zstd" : "zlib",
                            base64(zstd ? zstd_compress(bytes) : zlib_compress(bytes)));
    }
    layers += " </layer>\n";
  };
  tile_layer("ground", ground_);
  tile_layer("obstacles", obstacles_);
  tile_layer("decor", decor_);
  // The crowns of broad trees, see-through so that whoever walks under them stays in sight.
  if (std::any_of(treetops_.begin(), treetops_.end(), [](uint32_t gid) { return gid != 0; })) {
    // Left out when the map has no crowns, in which case the layers after it take lower ids.
    tile_layer("treetops", treetops_, "0.7");
  }

  std::vector<Object> portals;
  for (const PortalPlan& plan : portal_plans_) {
    auto [sx, sy] = arrival_from_centre(*this, find(world, plan.target), plan.arrive_x, plan.arrive_y);
    portals.push_back({Object::Kind::Rectangle, "to " + plan.target, plan.area,
                       {{"spawn_x", "float", std::to_string(sx)},
                        {"spawn_y", "float", std::to_string(sy)},
                        {"target_map", "", plan.target}}});
  }

  auto object_layer = [&](std::string_view name, const std::vector<Object>& objects) {
    layers += fmt::format(" <objectgroup id=\"{}\" name=\"{}\">\n", next_layer++, name);
    for (const Object& o : objects) {
      const Box& a = o.area;
      std::string head = o.kind == Object::Kind::Point
                             ? fmt::format("  <object id=\"{}\" name=\"{}\" x=\"{}\" y=\"{}\"", next_object++, o.name, a.x, a.y)
                             : fmt::format("  <object id=\"{}\" name=\"{}\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"",
                                           next_object++, o.name, a.x, a.y, a.w, a.h);
      std::string body = properties(o.properties, "   ");
      if (o.kind == Object::Kind::Point) body += "   <point/>\n";
      if (o.kind == Object::Kind::Ellipse) body += "   <ellipse/>\n";
      // An object without properties or a shape tag, such as a plain wall, closes itself; the
      // others wrap their body.
      layers += body.empty() ? head + "/>\n" : head + ">\n" + body + "  </object>\n";
    }
    layers += " </objectgroup>\n";
  };
  object_layer("Walls", walls_);
  object_layer("Portals", portals);
  object_layer("Revive", revive_);
  object_layer("Spawns", spawns_);
  object_layer("Items", items_);
  object_layer("Buffs", buffs_);
  object_layer("Monsters", monsters_);
  object_layer("Npcs", npcs_);

  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt::format(
      "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" renderorder=\"right-down\" "
      "width=\"{}\" height=\"{}\" tilewidth=\"{}\" tileheight=\"{}\" infinite=\"0\" nextlayerid=\"{}\" "
      "nextobjectid=\"{}\">\n",
      kTiles, kTiles, kTilePx, kTilePx, next_layer, next_object);
  out += properties({{"lvl_range", "", lvl_range_}, {"title", "", title_}}, " ");
  out += fmt::format(" <tileset firstgid=\"1\" source=\"{}\"/>\n", kTilesetPath);
  out += layers;
  out += "</map>\n";
  return out;
}

// The layout's own rules: everyone starts clear of walls, and every portal leads somewhere open.
void Level::check(const std::vector<Level>& world) const {
  // Throws at the first broken rule, so later ones show up only once it is mended.
  auto fail = [&](const std::string& what) { throw std::runtime_error(file_ + ": " + what); };
  // Takes the level as a parameter because arrivals are tested against the walls of the target
  // map.
  auto clear_of_walls = [](const Level& level, float x, float y, float clearance) {
    for (const Object& w : level.walls_) {
      if (w.kind == Object::Kind::Rectangle) {
        if (w.area.distance(x, y) < clearance) return false;
      } else {
        // Treats an ellipse as a circle of its longer half-axis, which errs on the strict side. A
        // 12 × 24 cactus counts as radius 12, so a point needs 26 pixels from its centre.
        float r = std::max(w.area.w, w.area.h) / 2.0f;
        float dx = x - (w.area.x + w.area.w / 2.0f), dy = y - (w.area.y + w.area.h / 2.0f);
        if (std::sqrt(dx * dx + dy * dy) < r + clearance) return false;
      }
    }
    return true;
  };
  // Strictly between 32 and 1248 on both axes, the inner faces of the border walls. All maps have
  // the same size, so this also serves for arrivals in another map.
  auto inside = [](float x, float y) { return x > kTilePx && y > kTilePx && x < kMapPx - kTilePx && y < kMapPx - kTilePx; };

  for (const auto* layer : {&spawns_, &items_, &buffs_, &monsters_, &npcs_}) {
    for (const Object& o : *layer) {
      if (!inside(o.area.x, o.area.y)) fail(fmt::format("{} at ({}, {}) lies outside the walls", o.name, o.area.x, o.area.y));
      if (!clear_of_walls(*this, o.area.x, o.area.y, kPointClearance)) {
        fail(fmt::format("{} at ({}, {}) touches a wall", o.name, o.area.x, o.area.y));
      }
    }
  }
  for (const PortalPlan& plan : portal_plans_) {
    for (const Object& w : walls_) {
      if (w.kind == Object::Kind::Rectangle && w.area.overlaps(plan.area) && w.name != "wall") {
        fail("a portal to " + plan.target + " overlaps " + w.name);
      }
    }
    if (!clear_of_walls(*this, plan.area.x + plan.area.w / 2.0f, plan.area.y + plan.area.h / 2.0f, 0.0f)) {
      fail("the portal to " + plan.target + " stands in a wall");
    }
    const Level& to = find(world, plan.target);
    if (!inside(plan.arrive_x, plan.arrive_y)) fail("the arrival in " + plan.target + " lies outside its walls");
    if (!clear_of_walls(to, plan.arrive_x, plan.arrive_y, kArrivalClearance)) {
      fail("the arrival in " + plan.target + " touches a wall");
    }
    for (const PortalPlan& there : to.portal_plans_) {
      // Tested against every portal of the target map, not only the one leading back, so that
      // nobody arrives on a doorway.
      if (there.area.distance(plan.arrive_x, plan.arrive_y) < kArrivalClearance) {
        fail("the arrival in " + plan.target + " lies on its portal to " + there.target);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The maps. Objects are placed in pixels from each map's top-left corner; walls in tiles.

Level greenhollow() {
  Level l("bo_grass.tmx", "Greenhollow", "1-3", 0, 0, 11, Encoding::Csv);
  l.ground(Tile::Grass, {{Tile::GrassLight, 0.14f}, {Tile::TallGrass, 0.05f}, {Tile::GrassFlowers, 0.03f}});
  l.border(Tile::Hedge);

  // Roads from the two bases to the crossroads and on to the three portals.
  l.floor({8, 19, 24, 2}, Tile::Dirt);
  l.floor({19, 1, 2, 18}, Tile::Dirt);
  l.floor({19, 21, 2, 13}, Tile::Dirt);
  l.floor({4, 34, 17, 2}, Tile::Dirt);
  l.floor({3, 34, 2, 4}, Tile::Dirt);
  l.floor({19, 34, 18, 2}, Tile::Dirt);
  l.floor({35, 34, 2, 4}, Tile::Dirt);

  // The bases: Team A in the west, Team B in the east, each a paved yard with its revive ground.
  l.floor({2, 16, 6, 8}, Tile::Cobbles);
  l.floor({32, 16, 6, 8}, Tile::Cobbles);
  l.revive(0, {64, 512, 192, 256}, Tile::ReviveBlue);
  // Covers the same tiles as the paved yard above it, whose floor keeps scattered decoration off
  // the glyphs. The yard and the spawns are mirror images of Team A's across x = 640, so changes
  // to one side belong on the other too.
  l.revive(1, {1024, 512, 192, 256}, Tile::ReviveRed);
  for (float y : {592.0f, 688.0f}) l.spawn(0, 112, y);
  l.spawn(0, 176, 640);
  for (float y : {592.0f, 688.0f}) l.spawn(1, 1168, y);
  l.spawn(1, 1104, 640);

  // The pond, the old gate on the north road and a ruined corner in the north-east.
  l.water({8, 5, 6, 5});
  // With the next wall this leaves columns 19 and 20 open, exactly the width of the north road.
  l.wall({15, 9, 4, 1}, Tile::StoneWall);
  l.wall({21, 9, 4, 1}, Tile::StoneWall);
  l.wall({28, 5, 1, 5}, Tile::StoneWall);
  l.wall({29, 5, 5, 1}, Tile::StoneWall);
  // Only the first element names its type and the others convert to it, so an entry moved to the
  // front must be spelled std::pair.
  for (auto [x, y] : {std::pair{5, 4}, {6, 10}, {14, 3}, {25, 4}, {33, 11}, {36, 5}, {11, 13}, {27, 14}, {6, 29},
                      {10, 37}, {15, 30}, {24, 29}, {30, 31}, {36, 28}, {12, 25}, {26, 24}}) {
    l.prop(x, y, Tile::Tree);
  }
  for (auto [x, y] : {std::pair{29, 26}, {30, 26}, {29, 27}, {8, 26}, {31, 13}}) l.prop(x, y, Tile::Boulder);

  // Portals stay 8 pixels off the border wall: this one starts at 40, where the wall ends at 32.
  l.portal({608, 40, 64, 40}, "bo_forest", 640, 1120);
  l.portal({96, 1200, 64, 40}, "bo_snow", 1100, 1152);
  l.portal({1120, 1200, 64, 40}, "bo_desert", 180, 1152);
  // These are the arrival points that the other three maps' portals give for this map. They are
  // repeated by hand, so moving one means changing both places.
  for (auto [x, y] : {std::pair{640.0f, 140.0f}, {128.0f, 1130.0f}, {1152.0f, 1120.0f}}) l.keep_clear(x, y);

  // The practice ground south of the crossroads: the practice slime waits at (589, 675), a
  // fresh player starts at (591, 770).
  l.floor({14, 22, 5, 5}, Tile::Grass);
  l.monster(0, 589, 675);
  l.keep_clear(591, 770);
  l.monster(0, 430, 880);
  l.monster(0, 850, 900);
  l.monster(0, 900, 430);
  l.monster(0, 330, 460);

  l.item(0, 300, 380);
  l.item(1, 660, 560);
  l.item(2, 990, 260);
  l.item(3, 400, 1000);
  l.item(5, 860, 980);
  l.item(0, 1000, 1150);
  l.buff(0, 700, 420);
  l.buff(1, 480, 1060);
  l.npc(0, 736, 560);

  // The share of 0 leaves only the trees placed by hand; this call just adds decoration.
  l.scatter(Tile::Tree, 0.0f, {{Tile::Flowers, 0.04f}, {Tile::Bush, 0.02f}, {Tile::Mushrooms, 0.01f}});
  return l;
}

Level whisperwood() {
  Level l("bo_forest.tmx", "Whisperwood", "3-5", 0, -1, 23, Encoding::Base64Zstd);
  l.ground(Tile::ForestFloor, {});  // lone grass tiles would stand out as squares on the leaf litter
  l.border(Tile::Hedge);

  // A stream crosses the wood; the only way over is the bridge on the road north.
  l.water({1, 18, 18, 2});
  // The two stretches run from the border walls to columns 18 and 21, leaving the bridge's two
  // columns open. Closing that gap would cut the map in half, and check would not notice, as it
  // tests clearances and not whether places can be reached.
  l.water({21, 18, 18, 2});
  l.floor({19, 18, 2, 2}, Tile::Planks);
  l.floor({19, 20, 2, 18}, Tile::Dirt);
  l.floor({19, 8, 2, 10}, Tile::Dirt);
  // Painted after the road, so its grass replaces the dirt where they meet in row 8.
  l.floor({14, 3, 12, 6}, Tile::Grass);  // the clearing
  l.floor({26, 5, 12, 2}, Tile::Dirt);   // the east track

  l.portal({608, 1200, 64, 40}, "bo_grass", 640, 140);
  l.portal({1200, 160, 40, 64}, "bo_desert", 192, 150);
  for (auto [x, y] : {std::pair{640.0f, 1120.0f}, {1100.0f, 192.0f}}) l.keep_clear(x, y);

  l.monster(1, 420, 330);
  l.monster(1, 860, 330);
  l.monster(1, 250, 480);
  l.monster(0, 400, 900);
  l.monster(0, 900, 850);
  l.item(1, 700, 800);
  l.item(2, 560, 220);
  l.item(0, 980, 260);
  l.buff(2, 640, 200);
  l.npc(1, 720, 690);

  l.scatter(Tile::Tree, 0.11f, {{Tile::Bush, 0.06f}, {Tile::Mushrooms, 0.04f}, {Tile::Flowers, 0.02f}});
  return l;
}

Level sunscar_dunes() {
  Level l("bo_desert.tmx", "Sunscar Dunes", "4-6", 1, 0, 37, Encoding::Base64Zlib);
  l.ground(Tile::Sand, {{Tile::SandRipples, 0.2f}, {Tile::CrackedEarth, 0.03f}});
  l.border(Tile::SandstoneWall);

  // The sunstone temple: a walled court with a gate on each side and four pillars.
  l.floor({14, 12, 12, 16}, Tile::RuinFloor);
  // The gates are the gaps at columns 19 and 20 and at rows 19 and 20. The side walls start one
  // row below this one, so the corners are not covered twice.
  l.wall({14, 12, 5, 1}, Tile::SandstoneWall);
  l.wall({21, 12, 5, 1}, Tile::SandstoneWall);
  l.wall({14, 27, 5, 1}, Tile::SandstoneWall);
  l.wall({21, 27, 5, 1}, Tile::SandstoneWall);
  l.wall({14, 13, 1, 6}, Tile::SandstoneWall);
  l.wall({14, 21, 1, 6}, Tile::SandstoneWall);
  l.wall({25, 13, 1, 6}, Tile::SandstoneWall);
  l.wall({25, 21, 1, 6}, Tile::SandstoneWall);
  for (auto [x, y] : {std::pair{17, 15}, {22, 15}, {17, 24}, {22, 24}}) l.wall({x, y, 1, 1}, Tile::SandstoneWall);

  // Tracks from the two portals to the temple gates.
  l.floor({1, 35, 20, 2}, Tile::Dirt);
  l.floor({19, 28, 2, 7}, Tile::Dirt);
  l.floor({5, 3, 2, 17}, Tile::Dirt);
  l.floor({5, 19, 9, 2}, Tile::Dirt);

  l.portal({40, 1120, 40, 64}, "bo_grass", 1152, 1120);
  l.portal({160, 40, 64, 40}, "bo_forest", 1100, 192);
  for (auto [x, y] : {std::pair{180.0f, 1152.0f}, {192.0f, 150.0f}}) l.keep_clear(x, y);

  l.monster(2, 640, 640);
  l.monster(0, 300, 900);
  l.monster(0, 1000, 400);
  l.monster(0, 1000, 1000);
  l.monster(1, 300, 400);
  for (auto [x, y] : {std::pair{500.0f, 460.0f}, {780.0f, 460.0f}, {500.0f, 820.0f}, {780.0f, 820.0f}}) l.item(0, x, y);
  l.item(3, 200, 600);
  l.item(5, 900, 1150);
  l.buff(1, 640, 950);

  l.scatter(Tile::Cactus, 0.05f, {{Tile::Bones, 0.015f}});
  for (auto [x, y] : {std::pair{9, 9}, {30, 8}, {33, 30}, {10, 28}}) l.prop(x, y, Tile::Boulder);
  return l;
}

Level frostmere() {
  Level l("bo_snow.tmx", "Frostmere", "5-7", -1, 0, 53, Encoding::Csv);
  l.ground(Tile::Snow, {{Tile::SnowSparkle, 0.15f}});
  l.border(Tile::IceWall);

  // A frozen lake with two holes in the ice, ice ridges, and the old shrine in the north-west.
  l.floor({8, 8, 12, 9}, Tile::Ice);
  // Has to follow the ice, since both paint the ground layer and the later call wins.
  l.water({11, 10, 2, 2});
  l.water({16, 13, 2, 2});
  l.wall({24, 4, 1, 12}, Tile::IceWall);
  // Together with the wall above it leaves rows 16 to 19 open as the pass between the ridges.
  l.wall({24, 20, 1, 12}, Tile::IceWall);
  l.wall({4, 24, 14, 1}, Tile::IceWall);
  l.floor({3, 3, 4, 4}, Tile::RuinFloor);

  l.portal({1200, 1120, 40, 64}, "bo_grass", 128, 1130);
  // Where the portal from bo_grass.tmx sets players down. Without it, the pines scattered below
  // could land there and make check fail.
  l.keep_clear(1100, 1152);

  l.monster(2, 160, 160);
  l.monster(1, 600, 420);
  l.monster(1, 900, 300);
  l.monster(1, 1000, 800);
  l.monster(1, 500, 1000);
  l.item(2, 700, 900);
  l.item(1, 300, 1100);
  l.item(0, 1100, 300);
  l.buff(0, 1050, 1050);

  l.scatter(Tile::PineTree, 0.07f, {{Tile::Bones, 0.005f}});
  return l;
}

}  // namespace

std::vector<File> lay_out() {
  const std::vector<Level> world = {greenhollow(), whisperwood(), sunscar_dunes(), frostmere()};
  std::vector<File> files;
  std::string maps;
  for (const Level& level : world) {
    // Every level is checked in this loop before the first map is turned into text. The whole
    // world is passed because portals are judged by the map they lead to.
    level.check(world);
    if (!maps.empty()) maps += ",\n";
    maps += fmt::format("        {{\n            \"fileName\": \"{}\",\n            \"height\": {},\n            \"width\": {},\n"
                        "            \"x\": {},\n            \"y\": {}\n        }}",
                        level.file(), kMapPx, kMapPx, level.world_x(), level.world_y());
  }
  files.push_back({"arena.world", "{\n    \"maps\": [\n" + maps +
                                      "\n    ],\n    \"onlyShowAdjacentMaps\": false,\n    \"type\": \"world\"\n}\n"});
  // The maps follow the index in the order in which world lists them.
  for (const Level& level : world) files.push_back({level.file(), level.tmx(world)});
  return files;
}

}  // namespace tools::arena
