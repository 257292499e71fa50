// draw_tileset FOLDER: draws the arena's terrain tileset into FOLDER as terrain.png and the
// tileset file terrain.tsx that the maps name.

#include "tools/tileset/tileset.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_tileset FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const auto png = tools::tileset::encode_png(tools::tileset::draw());
  std::ofstream(folder / "terrain.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                 static_cast<std::streamsize>(png.size()));
  std::ofstream(folder / "terrain.tsx", std::ios::binary) << tools::tileset::tsx("terrain", "terrain.png");
  std::printf("wrote %s and %s\n", (folder / "terrain.png").c_str(), (folder / "terrain.tsx").c_str());
  return 0;
}
