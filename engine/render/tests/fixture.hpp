#pragma once
// A temporary asset folder with small generated pictures and text files, and a headless app that
// draws from it: the assets load inside load(), a primary window entity (no real window) gives the
// cameras their viewport, and the draw list is built every frame without a GPU.

#include <stb_image_write.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/render/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "engine/window/window.hpp"

namespace engine::render::fixture {

// A picture whose pixel (x, y) is (x, y, index, 255): every pixel tells where it came from.
inline std::vector<uint8_t> coordinate_picture(int width, int height, uint8_t index = 0) {
  std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = index;
      p[3] = 255;
    }
  }
  return rgba;
}

class AssetFolder {
 public:
  AssetFolder() {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("tovrin_render_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(root_);
  }
  ~AssetFolder() { std::filesystem::remove_all(root_); }
  AssetFolder(const AssetFolder&) = delete;
  AssetFolder& operator=(const AssetFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }

  void write(const std::string& path, std::string_view text) const {
    std::filesystem::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << text;
  }
  void png(const std::string& path, int width, int height, uint8_t index = 0) const {
    std::filesystem::create_directories((root_ / path).parent_path());
    const auto rgba = coordinate_picture(width, height, index);
    stbi_write_png((root_ / path).string().c_str(), width, height, 4, rgba.data(), width * 4);
  }

 private:
  std::filesystem::path root_;
};

// A headless app drawing from the folder, with a primary window of the given logical size.
inline void build_headless(App& app, const std::filesystem::path& root, float width = 200.0f, float height = 100.0f) {
  app.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, asset::AssetPlugin{root, true});
  app.add_plugins(Render2dPlugin{}, SpriteSheetPlugin{}, SpriteAnimationPlugin{}, ShapePlugin{}, TilemapPlugin{},
                  TiledMapPlugin{});
  window::Window window;
  window.resolution.set(width, height);
  app.world().spawn(window, window::PrimaryWindow{});
}

}  // namespace engine::render::fixture
