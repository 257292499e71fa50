// Screens drawn for real (Xvfb, Mesa's software GL): the theme demo's panel is where it should
// be, filled with the panel colour, over the menu's background; the main menu fills the window and
// its buttons are where the GUI laid them out; a staged match draws its sprites where their
// entities stand, over the map's tiles.

#include <gtest/gtest.h>

#include <functional>

#include "game/main/screen_capture.hpp"
#include "game/main/tests/virtual_display.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/scale.hpp"
#include "game/ui/themes/tovrin/demo.hpp"

namespace game {
namespace {

bool near(std::array<uint8_t, 4> pixel, std::array<int, 3> rgb) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel[i] - rgb[i]) > 2) return false;
  }
  return true;
}

// A translucent fill (alpha 230) over the menu's background: the fill plus at most a tenth of what
// lies beneath.
bool near_over_background(std::array<uint8_t, 4> pixel, std::array<int, 3> rgb) {
  for (int i = 0; i < 3; ++i) {
    if (pixel[i] < rgb[i] - 2 || pixel[i] > rgb[i] + 27) return false;
  }
  return true;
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
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
  std::optional<Image> image = capture("theme-demo");
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, 1024u);
  ASSERT_EQ(image->height, 640u);

  // The layout is in GUI points; the window's 640 pixels are 720 points.
  const float scale = ui::gui_scale_for_height(640.0f);
  auto points = ui::themes::tovrin::DemoLayout::for_display(ImVec2(1024 / scale, 640 / scale));
  ui::themes::tovrin::DemoLayout layout = points;
  layout.position = ImVec2(points.position.x * scale, points.position.y * scale);
  layout.size = ImVec2(points.size.x * scale, points.size.y * scale);
  auto x = static_cast<uint32_t>(layout.position.x + layout.size.x / 2);
  // Inside the panel's margin: the panel fill (47, 27, 20, 230) over the menu's background, which
  // shows beside the panel.
  auto panel = image->at(x, static_cast<uint32_t>(layout.position.y + 8));
  EXPECT_TRUE(near_over_background(panel, {47, 27, 20})) << int{panel[0]} << "," << int{panel[1]} << "," << int{panel[2]};
  auto outside = image->at(10, 10);
  EXPECT_FALSE(near(outside, {0, 0, 0}));
  EXPECT_FALSE(near_over_background(outside, {47, 27, 20}));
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
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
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
  EXPECT_TRUE(near_over_background(panel, {47, 27, 20})) << int{panel[0]} << "," << int{panel[1]} << "," << int{panel[2]};
  // The menu's background shows through the panel (its darkest red, 39, adds about two): the
  // panel is not its fill over black.
  EXPECT_GE(int{panel[0]}, 48) << int{panel[0]} << "," << int{panel[1]} << "," << int{panel[2]};
  auto fill = image->at(static_cast<uint32_t>(practice->min.x + 6), static_cast<uint32_t>(practice->min.y + 6));
  EXPECT_TRUE(near(fill, {188, 150, 50})) << int{fill[0]} << "," << int{fill[1]} << "," << int{fill[2]};
  // 640 is shorter than the menu: the column is centred beside the panel's scrollbar (points
  // scaled to the window's pixels).
  EXPECT_NEAR(path_box->center().x, (1024.0f - scrollbar * ui::gui_scale_for_height(640.0f)) / 2.0f, 1.0f);
}

// The HUD's icons are uploaded once their pictures have loaded: the first spell slot and the first
// buff show their pictures, not the transparent placeholder.
TEST(Screenshot, TheHudDrawsItsIcons) {
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
  std::optional<engine::gui::ItemRect> slot, buff;
  std::optional<Image> image = capture("hud", [&](engine::App& app) {
    const auto& gui = app.world().resource<engine::gui::GuiContext>();
    slot = engine::gui::named_item(gui, "spell-slot-0");
    buff = engine::gui::named_item(gui, "buff-0");
  });
  ASSERT_TRUE(image.has_value());
  ASSERT_TRUE(slot.has_value());
  ASSERT_TRUE(buff.has_value());
  // Bright warm pixels inside: the fireball's flame, swiftness' yellow chevrons; the slot's fill
  // and the disc over the grass have none.
  auto warm = [&](const engine::gui::ItemRect& r) {
    int count = 0;
    for (auto y = static_cast<uint32_t>(r.min.y + 4); y < static_cast<uint32_t>(r.max.y - 4); ++y) {
      for (auto x = static_cast<uint32_t>(r.min.x + 4); x < static_cast<uint32_t>(r.max.x - 4); ++x) {
        auto p = image->at(x, y);
        if (p[0] > 180 && p[1] > 90 && p[2] < 110) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(warm(*slot), 60);
  EXPECT_GT(warm(*buff), 60);
}

TEST(Screenshot, TheWorldIsDrawnWhereItsEntitiesStand) {
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
  // One character in every state and facing on the first map, the camera on the origin, the fixed
  // 1366 × 768 view stretched over the 1024 × 640 window.
  std::optional<Image> image = capture("character-sheet");
  ASSERT_TRUE(image.has_value());
  auto to_window = [](float x, float y) {
    return std::pair{static_cast<int>(512.0f + x * 1024.0f / 1366.0f), static_cast<int>(320.0f - y * 640.0f / 768.0f)};
  };
  // Each sprite's dark outline (#1b1b2a) shows close to its entity; the grass far from them has none.
  auto outline_near = [&](int cx, int cy, int reach) {
    for (int y = std::max(0, cy - reach); y < std::min(640, cy + reach); ++y) {
      for (int x = std::max(0, cx - reach); x < std::min(1024, cx + reach); ++x) {
        if (near(image->at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), {27, 27, 42})) return true;
      }
    }
    return false;
  };
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 8; ++column) {
      auto [x, y] = to_window(-560.0f + 160.0f * static_cast<float>(column), 240.0f - 160.0f * static_cast<float>(row));
      EXPECT_TRUE(outline_near(x, y, 24)) << "state " << row << ", facing " << column;
    }
  }
  // The top row stands (taller than wide), the bottom row (the falls, played once) lies.
  auto outline_box = [&](int cx, int cy) {
    int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
    for (int y = cy - 45; y < cy + 45; ++y) {
      for (int x = cx - 55; x < cx + 55; ++x) {
        if (!near(image->at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), {27, 27, 42})) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    return std::pair{x1 - x0, y1 - y0};
  };
  for (int column = 0; column < 8; ++column) {
    auto [tx, ty] = to_window(-560.0f + 160.0f * static_cast<float>(column), 240.0f);
    auto [bx, by] = to_window(-560.0f + 160.0f * static_cast<float>(column), -240.0f);
    auto [stand_w, stand_h] = outline_box(tx, ty);
    auto [lie_w, lie_h] = outline_box(bx, by);
    EXPECT_GT(stand_h, stand_w) << "standing, facing " << column;
    EXPECT_GT(lie_w, lie_h) << "lying, facing " << column;
  }
  auto [gap_x, gap_y] = to_window(-480.0f, 160.0f);  // between four sprites
  EXPECT_FALSE(outline_near(gap_x, gap_y, 8));
  // The tiles lie under everything: no corner of the window shows the black clear colour.
  for (auto [x, y] : {std::pair{2u, 2u}, std::pair{1021u, 2u}, std::pair{2u, 637u}, std::pair{1021u, 637u}}) {
    EXPECT_FALSE(near(image->at(x, y), {0, 0, 0})) << x << "," << y;
  }
}

}  // namespace
}  // namespace game
