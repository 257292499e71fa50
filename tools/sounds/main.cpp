// make_sounds ASSETS: synthesises every sound effect and both music loops into the asset folder
// (spells/<name>/{cast,move,hit}.wav, player/sounds/*.wav, music/*.ogg).

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sounds/sounds.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds ASSETS\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (const auto& file : tools::sounds::make_all()) {
    const std::filesystem::path path = root / file.path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << file.bytes;
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), file.bytes.size());
  }
  return 0;
}
