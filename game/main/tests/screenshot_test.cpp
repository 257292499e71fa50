// The theme demo screen drawn for real (Xvfb, Mesa's software GL): the panel is where it should
// be, filled with the panel colour, over the cleared window.

#include <gtest/gtest.h>

#include "game/main/screen_capture.hpp"
#include "game/main/tests/virtual_display.hpp"
#include "game/ui/themes/tovrin/demo.hpp"

namespace game {
namespace {

bool near(std::array<uint8_t, 4> pixel, std::array<int, 3> rgb) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel[i] - rgb[i]) > 2) return false;
  }
  return true;
}

TEST(Screenshot, TheThemeDemoShowsItsPanel) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  display.use_here();
  ScreenRun run;
  run.width = 1024;
  run.height = 640;
  // The content listings are read below the working directory: the source tree's.
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(TOVRIN_SOURCE_DIR);
  run.assets_root = std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets";
  run.state_folder = std::filesystem::temp_directory_path() / ("screenshot-test-" + std::to_string(::getpid()));
  std::optional<Image> image;
  {
    engine::App app;
    build_screen_app(app, run);
    image = capture_screen(app);
  }
  std::filesystem::remove_all(run.state_folder);
  std::filesystem::current_path(previous);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, 1024u);
  ASSERT_EQ(image->height, 640u);

  auto layout = ui::themes::tovrin::DemoLayout::for_display(ImVec2(1024, 640));
  auto x = static_cast<uint32_t>(layout.position.x + layout.size.x / 2);
  // Inside the panel's margin: the panel fill (47, 27, 20, 230) over the black window.
  auto panel = image->at(x, static_cast<uint32_t>(layout.position.y + 8));
  EXPECT_TRUE(near(panel, {47, 27, 20})) << int{panel[0]} << "," << int{panel[1]} << "," << int{panel[2]};
  auto outside = image->at(10, 10);
  EXPECT_TRUE(near(outside, {0, 0, 0}));
  // Somewhere in the panel the title is gold.
  bool gold = false;
  for (uint32_t py = static_cast<uint32_t>(layout.position.y); py < layout.position.y + 80 && !gold; ++py) {
    for (uint32_t px = static_cast<uint32_t>(layout.position.x); px < layout.position.x + layout.size.x && !gold; ++px) {
      gold = near(image->at(px, py), {212, 175, 55});
    }
  }
  EXPECT_TRUE(gold);
}

}  // namespace
}  // namespace game
