/*
 * Builds the pictures by which a person judges the art: sheets of every frame, a page of icons,
 * and scenes with characters on real ground. Each scene first paints its ground, from a tile
 * pattern or a piece of a map, and then lays scaled character frames on it, so later figures cover
 * earlier ones. review_sheets() runs all of this and returns the pictures as PNG data under
 * relative paths. A map that cannot be read throws, and then no sheet is returned at all.
 */
#include <stdexcept>

#include "engine/tiled/map.hpp"
#include "tools/sprites/sprites.hpp"
#include "tools/tileset/tileset.hpp"

namespace tools::sprites {

namespace {

using image::Image;
using palette::Rgba;
using tileset::Tile;

// A patch of the first map's meadow, drawn as the game draws tiles (1.85 world units a pixel).
Image meadow(int width, int height) {
  const Image tiles = tileset::draw();
  // A tile covers 32 × 1.85 = 59.2 pixels. For a width of 1000 the division gives 16, and the
  // extra column makes 17 × 59.2 = 1006, enough to cover the picture; the crop at the end cuts off
  // the surplus.
  const int columns = static_cast<int>(static_cast<float>(width) / (32 * 1.85f)) + 1;
  const int rows = static_cast<int>(static_cast<float>(height) / (32 * 1.85f)) + 1;
  Image ground(columns * 32, rows * 32);
  const Tile kinds[] = {Tile::Grass, Tile::Grass, Tile::GrassLight, Tile::Grass, Tile::TallGrass, Tile::Grass};
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < columns; ++tx) {
      // Seven leaves 1 on division by 6, so each step right takes the next kind and each row down
      // shifts the pattern by three. Tile (1, 1) gives 10 % 6 = 4, tall grass. The pattern is
      // fixed, so the ground is the same in every run.
      const Tile t = kinds[static_cast<std::size_t>((tx * 7 + ty * 3) % 6)];
      const int col = static_cast<int>(t) % tileset::kColumns, row = static_cast<int>(t) / tileset::kColumns;
      image::paste(ground, image::crop(tiles, col * 32, row * 32, 32, 32), tx * 32, ty * 32);
    }
  }
  return image::crop(image::scaled(ground, 1.85f), 0, 0, width, height);
}

// Stands a character's frame on the picture, centred on (x, y), at the game's drawing scale.
void stand(Image& scene, const Character& c, int state, int direction, int frame, int x, int y, float scale) {
  // The middle of the frame lands on (x, y), not the feet.
  const Image picture = image::scaled(c.draw(state, direction, frame), scale);
  image::overlay(scene, picture, x - picture.width / 2, y - picture.height / 2);
}

Image players_in_the_meadow() {
  const auto cast = players();
  Image scene = meadow(1000, 480);
  const float s = 2.7f;
  int x = 90;
  // The upper row walks team A through the eight directions, with d % 6 keeping to the six walking
  // frames. The row below shows team B idle in even directions and in mid-swing in odd ones.
  for (int d = 0; d < 8; ++d) {
    stand(scene, cast[0], 1, d, d % 6, x, 110, s);
    stand(scene, cast[1], d % 2 == 0 ? 0 : 2, d, d % 2 == 0 ? 1 : 3, x, 290, s);
    x += 115;
  }
  stand(scene, cast[2], 1, 4, 0, 110, 410, s);
  stand(scene, cast[0], 3, 2, 5, 330, 420, s);
  stand(scene, cast[1], 3, 4, 5, 560, 420, s);
  stand(scene, cast[2], 0, 2, 1, 800, 410, s);
  return scene;
}

// Every icon at its own size, at the HUD's sizes (the buff row's 27 points, a spell slot's 48) and
// on the ground as an item lies there (3 × its radius in world units).
Image icon_review() {
  const auto pictures = icon_pictures();
  const int cell = 64 + 48 + 27 + 40;
  // Four icons to a row, with the row count rounded up: 9 icons give (9 + 3) / 4 = 3 rows.
  Image out(cell * 4, 90 * static_cast<int>((pictures.size() + 3) / 4));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) out.set(x, y, {40, 42, 54});
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const int x = static_cast<int>(i % 4) * cell, y = static_cast<int>(i / 4) * 90;
    const Image& p = pictures[i].second;
    Image panel(cell - 6, 84);
    for (int yy = 0; yy < panel.height; ++yy) {
      // The first 120 columns stand for the dark HUD, the rest for grass under the item on the
      // ground.
      for (int xx = 0; xx < panel.width; ++xx) panel.set(xx, yy, xx < 64 + 48 + 8 ? Rgba{58, 52, 48} : palette::kGrass);
    }
    image::overlay(panel, p, 0, 12);
    image::overlay(panel, image::scaled(p, 0.75f), 66, 12);
    image::overlay(panel, image::scaled(p, 27.0f / 64.0f), 66, 52);
    image::overlay(panel, image::scaled(p, 30.0f / 64.0f), 66 + 48 + 12, 30);  // a potion on the grass
    // The label goes on last, in the strip the icons leave free by starting at y = 12.
    image::text(panel, 1, 1, pictures[i].first, {230, 230, 240});
    image::paste(out, panel, x, y);
  }
  return out;
}

// Players beside every monster and NPC, each at the scale its renderer draws it with.
Image creatures_in_the_meadow() {
  Image scene = meadow(1000, 420);
  const auto cast = players();
  const auto beasts = monsters();
  const auto people = npcs();
  // After the character come state, direction, frame, x, y and scale. The scale must match the
  // kind of creature, 2.7 for players, 2.2 for monsters and 2.0 for NPCs, or their sizes can't be
  // compared.
  stand(scene, cast[0], 2, 2, 2, 90, 110, 2.7f);
  stand(scene, beasts[0], 1, 6, 2, 220, 120, 2.2f);
  stand(scene, beasts[0], 0, 4, 0, 300, 150, 2.2f);
  stand(scene, beasts[1], 1, 6, 1, 430, 110, 2.2f);
  stand(scene, beasts[1], 2, 4, 2, 560, 130, 2.2f);
  stand(scene, beasts[2], 1, 5, 1, 740, 110, 2.2f);
  stand(scene, cast[1], 2, 1, 3, 880, 150, 2.7f);
  stand(scene, people[0], 0, 4, 0, 110, 300, 2.0f);
  stand(scene, people[1], 0, 4, 0, 240, 300, 2.0f);
  stand(scene, people[1], 1, 2, 2, 360, 310, 2.0f);
  stand(scene, beasts[0], 3, 4, 5, 480, 330, 2.2f);
  stand(scene, beasts[1], 3, 2, 5, 600, 320, 2.2f);
  stand(scene, beasts[2], 2, 4, 3, 760, 300, 2.2f);
  stand(scene, beasts[2], 3, 6, 5, 900, 340, 2.2f);
  return scene;
}

// A part of a map with all its tile layers, each at its layer's opacity, as the game draws it
// (1.85 world units a tile pixel): columns x0…x0+w, rows y0…y0+h.
Image map_part(const std::filesystem::path& tmx, int x0, int y0, int w, int h) {
  auto map = engine::tiled::read_map(tmx);
  if (!map) throw std::runtime_error(map.error().message);
  const Image tiles = tileset::draw();
  Image out(w * 32, h * 32);
  for (const auto& layer : map->layers) {
    const auto* content = layer.as<engine::tiled::TileLayer>();
    // Layers that hold no tiles are passed over.
    if (content == nullptr) continue;
    // Adding 0.5 rounds to the nearest step: an opacity of 0.5 gives 128.
    const int alpha = static_cast<int>(layer.opacity * 255.0f + 0.5f);
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        const uint32_t gid = content->at(static_cast<uint32_t>(x0 + col), static_cast<uint32_t>(y0 + row)).gid;
        if (gid == 0) continue;
        // In Tiled a gid of 0 is an empty cell and tiles count from 1, so gid 1 is the first tile
        // of the sheet. This needs a map whose tileset starts at gid 1.
        const int t = static_cast<int>(gid) - 1;
        for (int y = 0; y < 32; ++y) {
          for (int x = 0; x < 32; ++x) {
            Rgba c = tiles.get(t % tileset::kColumns * 32 + x, t / tileset::kColumns * 32 + y);
            // The layer's opacity multiplies the pixel's own alpha, so clear parts of a tile stay
            // clear and the layers drawn before show through.
            c.a = c.a * alpha / 255;
            out.blend(col * 32 + x, row * 32 + y, c);
          }
        }
      }
    }
  }
  return image::scaled(out, 1.85f);
}

Image under_the_trees(const std::filesystem::path& assets) {
  // Columns 2 to 17 and rows 21 to 29, about 947 by 533 pixels once scaled; the positions below
  // are in those pixels.
  Image scene = map_part(assets / "maps" / "bo_forest.tmx", 2, 21, 16, 9);
  const auto cast = players();
  stand(scene, cast[0], 1, 2, 2, 330, 200, 2.7f);
  stand(scene, cast[1], 0, 5, 0, 520, 330, 2.7f);
  stand(scene, cast[2], 1, 6, 3, 700, 160, 2.7f);
  return scene;
}

}  // namespace

std::vector<File> review_sheets(const std::filesystem::path& assets) {
  return {{"sprites/players.png", image::png_string(character_review(players(), 2))},
          {"sprites/monsters.png", image::png_string(character_review(monsters(), 2))},
          {"sprites/npcs.png", image::png_string(character_review(npcs(), 2))},
          {"sprites/spells.png", image::png_string(phased_review(spells(), 3, {50, 58, 44}))},
          {"sprites/buffs.png", image::png_string(phased_review(buffs(), 4, {74, 138, 58}))},
          {"sprites/icons.png", image::png_string(icon_review())},
          {"sprites/players_in_the_meadow.png", image::png_string(players_in_the_meadow())},
          {"sprites/creatures_in_the_meadow.png", image::png_string(creatures_in_the_meadow())},
          {"sprites/under_the_trees.png", image::png_string(under_the_trees(assets))}};
}

}  // namespace tools::sprites
