/*
 * Paints the terrain tiles into one sheet in memory and writes the XML that describes that sheet's
 * grid. draw() gives each tile below the crown its own Painter, which turns cell coordinates into
 * sheet pixels and clips at the cell's edge, then lets draw_crown paint one large picture and cut
 * it into the last nine cells. Variation comes from hashing coordinates with a seed, not from a
 * running generator, so a tile looks the same whatever was drawn before it. Within a tile the
 * order of calls matters, since later shapes cover earlier ones.
 */
#include "tools/tileset/tileset.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "tools/palette/palette.hpp"

namespace tools::tileset {

namespace {

using palette::Rgba;

// Integer hash noise: the same inputs give the same value everywhere (no library randomness, no
// transcendental functions whose last bits vary between systems).
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  // The + 1 keeps the input x = y = seed = 0 from giving h = 0, which the shifts and
  // multiplications below would leave at 0. Unsigned products wrap at 32 bits, and the result
  // relies on that.
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ (seed + 1) * 0xcb1ab31fu;
  // Multiplying carries a change only towards the higher bits; each shift and xor brings it back
  // down. The multipliers are odd, so no step maps two values of h to one.
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

// In [0, 1).
float unit(uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

// Draws into one 32 × 32 cell of the sheet; coordinates are relative to the cell.
class Painter {
 public:
  // Tile 20, for example, is column 4, row 2, so its cell starts at (128, 64). The tile's number
  // also sets the seed: moving a tile in the enum changes its texture as well as its place.
  Painter(Image& image, Tile tile)
      : image_(image), x0_(static_cast<int>(tile) % kColumns * kTileSize), y0_(static_cast<int>(tile) / kColumns * kTileSize),
        seed_(static_cast<uint32_t>(tile) * 7919u) {}

  // A pure function of its arguments and the tile: asking twice gives the same value. Use another
  // salt wherever two features must not follow the same pattern; salts below 7919 cannot reach the
  // next tile's seeds.
  float noise(int x, int y, uint32_t salt = 0) const {
    return unit(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed_ + salt));
  }

  // Replaces the pixel, alpha included, where blend mixes with it. Coordinates outside the cell
  // are dropped, so shapes may overhang without marking the neighbouring tile.
  void set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= kTileSize || y >= kTileSize) return;
    uint8_t* p = pixel(x, y);
    p[0] = channel(c.r);
    p[1] = channel(c.g);
    p[2] = channel(c.b);
    p[3] = channel(c.a);
  }

  // Paints c over what is there, by c's alpha.
  void blend(int x, int y, Rgba c) {
    // Must come before pixel(), which does no check: x = -1 would name a pixel of the cell to the
    // left.
    if (x < 0 || y < 0 || x >= kTileSize || y >= kTileSize) return;
    uint8_t* p = pixel(x, y);
    int a = std::clamp(c.a, 0, 255);
    int under = p[3];
    // Over an opaque pixel this stays 255: with a = 170 it is 170 + 85. Over a fully transparent
    // one it is just a, and mix then returns the top colour unchanged instead of darkening it.
    int out_a = a + under * (255 - a) / 255;
    // Both layers are fully transparent here, and mix would divide by zero.
    if (out_a == 0) return;
    auto mix = [&](int top, int bottom) { return (top * a + bottom * under * (255 - a) / 255) / out_a; };
    set(x, y, {mix(c.r, p[0]), mix(c.g, p[1]), mix(c.b, p[2]), out_a});
  }

  // Every pixel: base shifted by up to ±amplitude of noise.
  void fill(Rgba base, int amplitude) {
    for (int y = 0; y < kTileSize; ++y) {
      for (int x = 0; x < kTileSize; ++x) {
        // With amplitude 10, noise 0.75 gives +5. The cast cuts towards zero, and amplitude 0
        // leaves the base unshifted.
        int d = static_cast<int>((noise(x, y) - 0.5f) * 2.0f * static_cast<float>(amplitude));
        set(x, y, base.shifted(d));
      }
    }
  }

  // Scatters count squares whose top-left corners come from noise rows 0 and 1 at column i. Two
  // calls in one tile need different salts, or the spots of the second would land on those of the
  // first.
  void speckle(int count, Rgba c, uint32_t salt, int size = 1) {
    for (int i = 0; i < count; ++i) {
      int x = static_cast<int>(noise(i, 0, salt) * kTileSize);
      int y = static_cast<int>(noise(i, 1, salt) * kTileSize);
      for (int dy = 0; dy < size; ++dy) {
        for (int dx = 0; dx < size; ++dx) blend(x + dx, y + dy, c);
      }
    }
  }

  // x1 and y1 are excluded, so a rect from 15 to 16 is one pixel thick.
  void rect(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) blend(x, y, c);
    }
  }

  // A disc lit from the top-left: brighter towards the light, darker away from it.
  void shaded_disc(float cx, float cy, float r, Rgba c, int texture = 10) {
    for (int y = 0; y < kTileSize; ++y) {
      for (int x = 0; x < kTileSize; ++x) {
        // Distances are taken from the middle of the pixel, hence the 0.5; a centre at a whole
        // number therefore lies between pixels.
        float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
        if (dx * dx + dy * dy > r * r) continue;
        // The factor is 0.975 at the centre, about 1.22 at the top-left rim and about 0.73 at the
        // bottom-right rim.
        float light = 1.15f - 0.35f * (dx + dy + r) / (2.0f * r);
        // Salt 77 keeps this grain different from fill's, which uses salt 0. A texture of 0 gives
        // a flat colour apart from the light.
        int grain = static_cast<int>((noise(x, y, 77) - 0.5f) * 2.0f * static_cast<float>(texture));
        blend(x, y, c.scaled(light).shifted(grain));
      }
    }
  }

  void ring(float cx, float cy, float inner, float outer, Rgba c) {
    for (int y = 0; y < kTileSize; ++y) {
      for (int x = 0; x < kTileSize; ++x) {
        float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
        float d2 = dx * dx + dy * dy;
        // Comparing squares avoids a root; both edges of the band are included.
        if (d2 >= inner * inner && d2 <= outer * outer) blend(x, y, c);
      }
    }
  }

  // Courses of bricks `h` pixels high and `w` wide, every other course shifted by half a brick.
  void bricks(Rgba stone, Rgba mortar, int w, int h) {
    // w and h must be above zero. The courses continue into a copy of the tile below only if two
    // courses divide 32 evenly, as heights 8 and 16 do.
    for (int y = 0; y < kTileSize; ++y) {
      int course = y / h;
      int shift = course % 2 == 0 ? 0 : w / 2;
      for (int x = 0; x < kTileSize; ++x) {
        // With w = 16 and h = 8, row 10 is course 1 with shift 8: x = 7 gives 15, the last column
        // of brick 0 and so a joint, and x = 8 starts brick 1.
        int bx = (x + shift) / w;
        bool joint = y % h == h - 1 || (x + shift) % w == w - 1;
        if (joint) {
          set(x, y, mortar);
          continue;
        }
        // Hashing the brick's position rather than the pixel's gives the whole brick one tint, up
        // to 12 either way; grain then varies each pixel by up to 5.
        int tint = static_cast<int>((noise(bx, course, 5) - 0.5f) * 24.0f);
        int grain = static_cast<int>((noise(x, y, 6) - 0.5f) * 10.0f);
        int edge = y % h == 0 ? 18 : 0;  // the lit top of each brick
        set(x, y, stone.shifted(tint + grain + edge));
      }
    }
  }

 private:
  // Shifted and scaled colours can leave the byte range; clamping turns 260 into 255, where a bare
  // cast would wrap it to 4.
  static uint8_t channel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
  uint8_t* pixel(int x, int y) {
    return &image_.rgba[(static_cast<std::size_t>(y0_ + y) * static_cast<std::size_t>(image_.width) + static_cast<std::size_t>(x0_ + x)) * 4];
  }

  // Borrowed: the image must outlive the Painter.
  Image& image_;
  int x0_, y0_;
  uint32_t seed_;
};

using palette::kClear;
using palette::kGrass;
using palette::kSand;
using palette::kSnow;
using palette::kWater;

void grass(Painter& p, Rgba base) {
  p.fill(base, 10);
  p.speckle(70, base.shifted(-22), 1);
  p.speckle(25, base.shifted(24), 2);
}

// Each case lays its background before its details. Tiles that sit on other ground begin by
// filling with kClear through set, which replaces the alpha that blend then builds on.
void draw_tile(Image& image, Tile tile) {
  Painter p(image, tile);
  switch (tile) {
    case Grass:
      grass(p, kGrass);
      break;
    case GrassLight:
      grass(p, palette::kGrassLight);
      break;
    case GrassFlowers:
      grass(p, kGrass);
      for (int i = 0; i < 6; ++i) {
        // Centres fall in 3 to 28, so the cross of petals around them stays inside the cell.
        int x = 3 + static_cast<int>(p.noise(i, 9) * 26), y = 3 + static_cast<int>(p.noise(i, 10) * 26);
        Rgba petal = i % 3 == 0 ? Rgba{244, 222, 80} : i % 3 == 1 ? Rgba{240, 240, 236} : Rgba{228, 132, 176};
        p.rect(x - 1, y, x + 2, y + 1, petal);
        p.rect(x, y - 1, x + 1, y + 2, petal);
        p.set(x, y, {250, 190, 60});
      }
      break;
    case TallGrass:
      grass(p, {70, 130, 54});
      for (int i = 0; i < 14; ++i) {
        int x = static_cast<int>(p.noise(i, 3) * 30) + 1, y = 6 + static_cast<int>(p.noise(i, 4) * 24);
        // A blade grows five pixels up from its root, its top two leaning right, and gets lighter
        // towards the tip. Roots lie in x 1 to 30 and y 6 to 29, so no blade is clipped.
        for (int k = 0; k < 5; ++k) p.set(x + (k > 2 ? 1 : 0), y - k, Rgba{46, 104, 40}.shifted(k * 6));
      }
      break;
    case Dirt:
      p.fill(palette::kDirt, 12);
      p.speckle(18, {96, 72, 48}, 1, 2);
      p.speckle(12, {164, 132, 96}, 2);
      break;
    case Cobbles:
      p.fill({92, 88, 84}, 4);
      for (int cy = 0; cy < 4; ++cy) {
        for (int cx = 0; cx < 4; ++cx) {
          // Moves each stone up to one pixel off its 8-pixel grid, so that the rows do not look
          // ruled.
          float jx = (p.noise(cx, cy, 3) - 0.5f) * 2.0f, jy = (p.noise(cx, cy, 4) - 0.5f) * 2.0f;
          int tone = static_cast<int>(p.noise(cx, cy, 5) * 30.0f);
          p.shaded_disc(static_cast<float>(cx * 8) + 4.0f + jx, static_cast<float>(cy * 8) + 4.0f + jy, 3.6f,
                        Rgba{130, 126, 120}.shifted(tone - 15), 6);
        }
      }
      break;
    case Sand:
      p.fill(kSand, 8);
      p.speckle(30, kSand.shifted(-26), 1);
      break;
    case SandRipples:
      p.fill(kSand, 6);
      for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
          // Ridges climb one row for every two columns. The pattern repeats every 16 columns and 8
          // rows, both of which divide 32, so it runs on across neighbouring copies.
          int wave = (x / 2 + y) % 8;  // slanted ridges
          if (wave == 0) p.set(x, y, kSand.shifted(-30));
          if (wave == 1) p.set(x, y, kSand.shifted(14));
        }
      }
      break;
    case Water:
    case DeepWater: {
      Rgba base = tile == Water ? kWater : palette::kDeepWater;
      p.fill(base, 6);
      for (int i = 0; i < 7; ++i) {
        int x = static_cast<int>(p.noise(i, 5) * 26), y = static_cast<int>(p.noise(i, 6) * 30);
        p.rect(x, y, x + 5, y + 1, base.shifted(50).with_alpha(170));
      }
      break;
    }
    case Snow:
      p.fill(kSnow, 5);
      p.speckle(40, {200, 214, 232}, 1);
      break;
    case SnowSparkle:
      p.fill(kSnow, 5);
      p.speckle(40, {200, 214, 232}, 1);
      p.speckle(10, {255, 255, 255}, 2, 2);
      break;
    case Ice:
      p.fill({168, 208, 230}, 6);
      for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
          if ((x + y) % 11 == 0 && p.noise(x, y, 8) > 0.3f) p.set(x, y, {226, 244, 252});
        }
      }
      break;
    case ForestFloor:
      p.fill(palette::kForestFloor, 9);
      p.speckle(30, {104, 78, 44}, 1, 2);
      p.speckle(40, {38, 64, 32}, 2);
      break;
    case RuinFloor:
      p.fill({108, 100, 90}, 6);
      p.rect(0, 15, 32, 16, {76, 70, 64});
      p.rect(15, 0, 16, 32, {76, 70, 64});
      for (int k = 0; k < 9; ++k) p.set(20 + k, 4 + k / 2 + (k % 3 == 0), {70, 64, 58});  // a crack
      break;
    case CrackedEarth:
      p.fill({188, 148, 98}, 8);
      for (int i = 0; i < 5; ++i) {
        int x = static_cast<int>(p.noise(i, 7) * 32), y = static_cast<int>(p.noise(i, 8) * 32);
        // The crack wanders: y moves up or down at each step while x stays or moves right. It may
        // leave the cell, where set ignores it.
        for (int k = 0; k < 9; ++k) {
          p.set(x, y, {128, 96, 64});
          x += p.noise(i, k, 9) < 0.5f ? 1 : 0;
          y += p.noise(i, k, 10) < 0.5f ? 1 : -1;
        }
      }
      break;
    case StoneWall:
      p.bricks(palette::kStone, {64, 60, 56}, 16, 8);
      break;
    case Hedge:
      p.fill({38, 86, 40}, 8);
      for (int i = 0; i < 26; ++i) {
        float x = p.noise(i, 11) * 32.0f, y = p.noise(i, 12) * 32.0f;
        p.shaded_disc(x, y, 3.5f, {52, 112, 50}, 8);
      }
      break;
    case SandstoneWall:
      p.bricks(palette::kSandstone, {140, 108, 70}, 16, 8);
      break;
    case IceWall:
      p.bricks({150, 198, 228}, {104, 150, 186}, 32, 16);
      p.speckle(12, {236, 248, 255}, 3, 2);
      break;
    case Tree:
      p.fill(kClear, 0);
      p.shaded_disc(16.5f, 19.0f, 12.0f, {20, 40, 20, 90}, 0);  // shadow
      p.rect(14, 20, 19, 30, palette::kBark);                   // trunk
      p.shaded_disc(16.0f, 14.0f, 12.5f, palette::kLeaf);
      p.shaded_disc(11.0f, 10.0f, 5.0f, palette::kLeafLight, 6);
      break;
    case PineTree:
      p.fill(kClear, 0);
      p.rect(14, 24, 18, 31, {90, 62, 38});
      for (int tier = 0; tier < 3; ++tier) {
        // Tiers start 7 rows apart but are 10 high, so the snowy top of each one covers the last
        // three rows of the tier above.
        int top = 2 + tier * 7, width = 6 + tier * 4;
        for (int y = 0; y < 10; ++y) {
          int half = width * y / 10;
          for (int x = 16 - half; x <= 16 + half; ++x) {
            Rgba c = y < 3 ? Rgba{236, 242, 248} : Rgba{40, 96, 62}.shifted(x < 16 ? 12 : -6);
            p.set(x, top + y, c);
          }
        }
      }
      break;
    case Boulder:
      p.fill(kClear, 0);
      p.shaded_disc(17.0f, 19.0f, 12.0f, {20, 20, 20, 80}, 0);
      p.shaded_disc(15.5f, 16.0f, 12.0f, {132, 128, 122}, 12);
      p.speckle(10, {96, 92, 88}, 4, 2);
      break;
    case Cactus:
      p.fill(kClear, 0);
      p.rect(13, 4, 19, 30, {64, 138, 70});
      p.rect(7, 12, 11, 20, {64, 138, 70});
      p.rect(7, 18, 13, 21, {64, 138, 70});
      p.rect(21, 9, 25, 17, {64, 138, 70});
      p.rect(19, 15, 25, 18, {64, 138, 70});
      p.rect(14, 4, 15, 30, {96, 176, 98});
      p.speckle(16, {232, 232, 200}, 5);
      break;
    case PortalGlyph:
      p.fill(kClear, 0);
      p.ring(16, 16, 12.0f, 15.0f, {120, 70, 220, 230});
      p.ring(16, 16, 8.0f, 10.5f, {90, 200, 240, 220});
      p.ring(16, 16, 4.0f, 6.0f, {200, 150, 255, 200});
      p.shaded_disc(16, 16, 3.0f, {240, 240, 255}, 0);
      break;
    case ReviveBlue:
    case ReviveRed: {
      Rgba c = tile == ReviveBlue ? Rgba{70, 130, 240, 210} : Rgba{230, 70, 70, 210};
      p.fill(kClear, 0);
      p.ring(16, 16, 12.0f, 14.5f, c);
      p.rect(14, 7, 18, 25, c);
      // The bars cross in a 4 × 4 square that is blended twice: alpha 210 becomes 210 + 210 * 45 /
      // 255 = 247, a little more solid than the arms.
      p.rect(7, 14, 25, 18, c);
      break;
    }
    case Flowers:
      p.fill(kClear, 0);
      for (int i = 0; i < 7; ++i) {
        int x = 4 + static_cast<int>(p.noise(i, 13) * 24), y = 4 + static_cast<int>(p.noise(i, 14) * 24);
        Rgba petal = i % 2 == 0 ? Rgba{238, 96, 96} : Rgba{250, 226, 90};
        p.rect(x, y + 2, x + 1, y + 5, {46, 110, 40});
        p.rect(x - 1, y - 1, x + 2, y + 2, petal);
        p.set(x, y, {255, 246, 200});
      }
      break;
    case Mushrooms:
      p.fill(kClear, 0);
      for (int i = 0; i < 3; ++i) {
        float x = 8.0f + static_cast<float>(i) * 8.0f, y = 14.0f + static_cast<float>(i % 2) * 8.0f;
        p.rect(static_cast<int>(x) - 1, static_cast<int>(y), static_cast<int>(x) + 2, static_cast<int>(y) + 6, {230, 220, 200});
        p.shaded_disc(x + 0.5f, y, 4.5f, {196, 52, 44}, 0);
        p.set(static_cast<int>(x) - 1, static_cast<int>(y) - 2, {250, 250, 250});
        p.set(static_cast<int>(x) + 2, static_cast<int>(y) - 1, {250, 250, 250});
      }
      break;
    case Bones:
      p.fill(kClear, 0);
      p.shaded_disc(12, 13, 5.5f, {226, 220, 200}, 4);
      p.set(10, 12, {40, 36, 30});
      p.set(13, 12, {40, 36, 30});
      p.rect(17, 20, 28, 22, {220, 214, 194});
      p.rect(16, 19, 18, 23, {226, 220, 200});
      p.rect(27, 19, 29, 23, {226, 220, 200});
      break;
    case Planks:
      for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
          bool gap = x % 8 == 7;
          // Dividing x by 3 gives runs of three pixels the same grain, which draws it out along
          // the row.
          int grain = static_cast<int>((p.noise(x / 3, y, 15) - 0.5f) * 16.0f);
          p.set(x, y, gap ? Rgba{70, 46, 26} : Rgba{150, 104, 62}.shifted(grain));
        }
      }
      break;
    case Bush:
      p.fill(kClear, 0);
      p.shaded_disc(17, 19, 10.0f, {20, 40, 20, 80}, 0);
      p.shaded_disc(11, 17, 7.0f, {58, 120, 52});
      p.shaded_disc(21, 17, 7.0f, {54, 114, 50});
      p.shaded_disc(16, 12, 7.5f, {64, 132, 58});
      break;
    default:  // the crown's tiles are cut from draw_crown's picture
      break;
  }
}

// A broad tree's crown three tiles across: clusters of leaves lit from the top left around a
// darker heart, with a ragged edge. Its middle lies over the tree's own tile.
void draw_crown(Image& image) {
  // Painted whole on its own 96 × 96 image because Painter clips to one cell, while these clusters
  // cross tile borders.
  Image crown(3 * kTileSize, 3 * kTileSize);
  auto cluster = [&](float cx, float cy, float r, Rgba c) {
    for (int y = 0; y < crown.height; ++y) {
      for (int x = 0; x < crown.width; ++x) {
        float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
        float d2 = dx * dx + dy * dy;
        if (d2 > r * r) continue;
        // lit towards the top left, in three tones, with a little leaf grain
        int grain = static_cast<int>(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 901) % 13) - 6;
        // Without grain this runs from about -0.7 to 0.7. Grain moves it by up to 0.18: a pixel at
        // 0.2 with grain 5 reaches 0.35 and takes the dark tone.
        float side = (dx + dy) / (2.0f * r) + static_cast<float>(grain) * 0.03f;  // a ragged boundary between tones
        Rgba tone = side < -0.35f ? palette::kLeafLight : side > 0.3f ? c.scaled(0.72f) : c;
        if (d2 > (r - 1.2f) * (r - 1.2f) && side > 0.0f) tone = c.scaled(0.6f);  // the shaded rim
        crown.set(x, y, tone.shifted(grain));
      }
    }
  };
  // Clusters on a rough ring, then the middle, biggest last so that the crown reads as one mass.
  const float centre_x = 48.0f, centre_y = 47.0f;
  for (int i = 0; i < 11; ++i) {
    // Despite their names these are the two parts of a random vector; dividing by its length gives
    // a direction without sine or cosine.
    float angle_x = unit(hash(static_cast<uint32_t>(i), 1, 902)) * 2.0f - 1.0f;
    float angle_y = unit(hash(static_cast<uint32_t>(i), 2, 902)) * 2.0f - 1.0f;
    float len = std::sqrt(angle_x * angle_x + angle_y * angle_y);
    // Too short to give a direction, and zero would divide by zero; that cluster is left out.
    if (len < 0.01f) continue;
    float reach = 24.0f + unit(hash(static_cast<uint32_t>(i), 3, 902)) * 10.0f;
    float r = 11.0f + unit(hash(static_cast<uint32_t>(i), 4, 902)) * 5.0f;
    cluster(centre_x + angle_x / len * reach, centre_y + angle_y / len * reach, r, palette::kLeaf.shifted(-6));
  }
  // Set over the ring's inner parts. Ring clusters reach at least 24 + 11 = 35 pixels out, past
  // this radius of 30, and so form the ragged outline.
  cluster(centre_x, centre_y, 30.0f, palette::kLeaf);
  for (int i = 0; i < 6; ++i) {
    // Highlights centre on x 34 to 58 and y 31 to 53, leaning towards the light at the top left.
    float x = centre_x - 14.0f + unit(hash(static_cast<uint32_t>(i), 5, 903)) * 24.0f;
    float y = centre_y - 16.0f + unit(hash(static_cast<uint32_t>(i), 6, 903)) * 22.0f;
    cluster(x, y, 7.0f + unit(hash(static_cast<uint32_t>(i), 7, 903)) * 4.0f, palette::kLeaf.shifted(8));
  }
  // Relies on the nine crown ids being consecutive and in row order. Piece 5 is tile 37: it is
  // copied from (64, 32) in the crown to (160, 128) in the sheet. The ninth piece wraps to the
  // sheet's last row.
  for (int piece = 0; piece < 9; ++piece) {
    const int tile = static_cast<int>(CrownNW) + piece;
    const int x0 = tile % kColumns * kTileSize, y0 = tile / kColumns * kTileSize;
    for (int y = 0; y < kTileSize; ++y) {
      for (int x = 0; x < kTileSize; ++x) image.set(x0 + x, y0 + y, crown.get(piece % 3 * kTileSize + x, piece / 3 * kTileSize + y));
    }
  }
}

}  // namespace

Image draw() {
  Image image(kColumns * kTileSize, kRows * kTileSize);
  // A new tile belongs before CrownNW and needs a case in draw_tile; otherwise its cell is never
  // painted.
  for (uint32_t t = 0; t < static_cast<uint32_t>(CrownNW); ++t) draw_tile(image, static_cast<Tile>(t));
  draw_crown(image);
  return image;
}

// Both strings go into the XML unescaped, so they must not contain quotes, & or <. The tile count
// is 41 although the grid has 48 cells, which leaves the last seven without a tile.
std::string tsx(std::string_view name, std::string_view image_file) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<tileset version=\"1.10\" tiledversion=\"1.10.2\" name=\"{}\" tilewidth=\"{}\" tileheight=\"{}\" "
      "tilecount=\"{}\" columns=\"{}\">\n"
      " <image source=\"{}\" width=\"{}\" height=\"{}\"/>\n"
      "</tileset>\n",
      name, kTileSize, kTileSize, static_cast<int>(kTileCount), kColumns, image_file, kColumns * kTileSize,
      kRows * kTileSize);
}

}  // namespace tools::tileset
