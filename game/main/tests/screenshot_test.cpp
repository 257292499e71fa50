// Screens drawn for real (Xvfb, Mesa's software GL): the theme demo's panel is where it should
// be, filled with the panel colour, over the cleared window; the main menu fills the window and
// its buttons are where the GUI laid them out.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/main/screen_capture.hpp"
#include "game/main/tests/virtual_display.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/themes/tovrin/demo.hpp"

namespace game {
namespace {

bool near(std::array<uint8_t, 4> pixel, std::array<int, 3> rgb) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel[i] - rgb[i]) > 2) return false;
  }
  return true;
}

// One display for the whole program: the window system stays connected to the first one it used.
bool use_display() {
  static std::unique_ptr<testing::VirtualDisplay> display;
  if (!display) {
    display = std::make_unique<testing::VirtualDisplay>();
    if (display->ok()) display->use_here();
  }
  return display->ok();
}

// Captures a screen in a window of 1024 x 640; `inspect` sees the app after the capture.
std::optional<Image> capture(std::string_view screen, const std::function<void(engine::App&)>& inspect = {}) {
  ScreenRun run;
  run.screen = std::string(screen);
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
    if (image && inspect) inspect(app);
  }
  std::filesystem::remove_all(run.state_folder);
  std::filesystem::current_path(previous);
  return image;
}

TEST(Screenshot, TheThemeDemoShowsItsPanel) {
  ASSERT_TRUE(use_display()) << "Xvfb did not start";
  std::optional<Image> image = capture("theme-demo");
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

TEST(Screenshot, TheMainMenuFillsTheWindowWithItsPaths) {
  ASSERT_TRUE(use_display()) << "Xvfb did not start";
  std::optional<engine::gui::ItemRect> practice, path_box;
  float scrollbar = 0.0f;
  std::optional<Image> image = capture("main-menu", [&](engine::App& app) {
    const auto& gui = app.world().resource<engine::gui::GuiContext>();
    practice = engine::gui::named_item(gui, "##Practice");
    path_box = engine::gui::named_item(gui, "path_box");
    gui.make_current();
    scrollbar = ImGui::GetStyle().ScrollbarSize;
  });
  ASSERT_TRUE(image.has_value());
  ASSERT_TRUE(practice.has_value());  // the login gave the ticket: the menu is up, in English
  ASSERT_TRUE(path_box.has_value());
  // The panel fill over the whole window, and the button's resting fill (169, 139, 42, 153) over
  // the panel: the capture keeps the pointer off the buttons.
  auto panel = image->at(40, 40);
  EXPECT_TRUE(near(panel, {47, 27, 20})) << int{panel[0]} << "," << int{panel[1]} << "," << int{panel[2]};
  auto fill = image->at(static_cast<uint32_t>(practice->min.x + 6), static_cast<uint32_t>(practice->min.y + 6));
  EXPECT_TRUE(near(fill, {188, 150, 50})) << int{fill[0]} << "," << int{fill[1]} << "," << int{fill[2]};
  // 640 is shorter than the menu: the column is centred beside the panel's scrollbar.
  EXPECT_NEAR(path_box->center().x, (1024.0f - scrollbar) / 2.0f, 1.0f);
}

}  // namespace
}  // namespace game
