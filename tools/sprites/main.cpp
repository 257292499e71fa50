// draw_sprites ASSETS [DOCS]: draws the game's character, projectile and buff sheets, item
// pictures and icons into the asset folder ASSETS, and the review sheets into DOCS when given.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sprites/sprites.hpp"

namespace {

void write(const std::filesystem::path& root, const std::vector<tools::sprites::File>& files) {
  for (const auto& file : files) {
    const auto path = root / file.path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
  }
  std::printf("wrote %zu files below %s\n", files.size(), root.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: draw_sprites ASSETS [DOCS]\n");
    return 2;
  }
  write(argv[1], tools::sprites::character_sheets());
  write(argv[1], tools::sprites::phased_sheets());
  write(argv[1], tools::sprites::icons());
  if (argc == 3) write(argv[2], tools::sprites::review_sheets(argv[1]));
  return 0;
}
