// lay_out_arena FOLDER: writes the arena world (arena.world and its TMX maps) into FOLDER, the
// game's maps folder. The maps use tilesets/terrain.tsx, drawn by draw_tileset.

#include "tools/arena/arena.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lay_out_arena FOLDER\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& file : tools::arena::lay_out()) {
      std::ofstream(folder / file.path, std::ios::binary) << file.text;
      std::printf("wrote %s\n", (folder / file.path).c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lay_out_arena: %s\n", e.what());
    return 1;
  }
  return 0;
}
