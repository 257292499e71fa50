#include "tools/sprites/sprites.hpp"
#include "tools/tileset/tileset.hpp"

namespace tools::sprites {

namespace {

using image::Image;
using tileset::Tile;

// A patch of the first map's meadow, drawn as the game draws tiles (1.85 world units a pixel).
Image meadow(int width, int height) {
  const Image tiles = tileset::draw();
  const int columns = static_cast<int>(static_cast<float>(width) / (32 * 1.85f)) + 1;
  const int rows = static_cast<int>(static_cast<float>(height) / (32 * 1.85f)) + 1;
  Image ground(columns * 32, rows * 32);
  const Tile kinds[] = {Tile::Grass, Tile::Grass, Tile::GrassLight, Tile::Grass, Tile::TallGrass, Tile::Grass};
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < columns; ++tx) {
      const Tile t = kinds[static_cast<std::size_t>((tx * 7 + ty * 3) % 6)];
      const int col = static_cast<int>(t) % tileset::kColumns, row = static_cast<int>(t) / tileset::kColumns;
      image::paste(ground, image::crop(tiles, col * 32, row * 32, 32, 32), tx * 32, ty * 32);
    }
  }
  return image::crop(image::scaled(ground, 1.85f), 0, 0, width, height);
}

// Stands a character's frame on the picture, centred on (x, y), at the game's drawing scale.
void stand(Image& scene, const Character& c, int state, int direction, int frame, int x, int y, float scale) {
  const Image picture = image::scaled(c.draw(state, direction, frame), scale);
  image::overlay(scene, picture, x - picture.width / 2, y - picture.height / 2);
}

Image players_in_the_meadow() {
  const auto cast = players();
  Image scene = meadow(1000, 480);
  const float s = 2.7f;
  int x = 90;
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

}  // namespace

std::vector<File> review_sheets() {
  return {{"sprites/players.png", image::png_string(character_review(players(), 2))},
          {"sprites/players_in_the_meadow.png", image::png_string(players_in_the_meadow())}};
}

}  // namespace tools::sprites
