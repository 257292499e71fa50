// The GUI over a real window (Xvfb, Mesa's software GL): a frame that draws what the last one drew
// is laid over the world from the picture kept of it, and looks as it did when drawn shape by
// shape; whatever the GUI shows that changed (a shape, a picture's pixels under the same texture)
// is drawn again at once.

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/gui/gui.hpp"
#include "engine/render/painter.hpp"
#include "engine/render/tests/fixture.hpp"
#include "engine/testing/virtual_display.hpp"

namespace engine::render {
namespace {

using Rgb = std::array<int, 3>;
constexpr uint32_t kWidth = 64, kHeight = 32;

// Resource: the window's pixels as the frame left them, read before they are presented; a frame
// that leaves the window's picture as it is reads nothing.
struct ReadBack {
  std::vector<uint8_t> rgba;  // bottom row first
  bool presented = true;
  Rgb at(uint32_t x, uint32_t y_from_top) const {
    const uint8_t* p = &rgba[((kHeight - 1 - y_from_top) * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

void read_back(World& world) {
  if (!window::has_gl_context(world)) return;
  auto& out = *world.resource_ptr<ReadBack>();
  out.presented = !world.resource<window::FrameShownAlready>().value;
  if (!out.presented) return;
  out.rgba.assign(kWidth * kHeight * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
}

// What the GUI draws: the picture over the right half, a half-transparent red band over the left.
struct Scene {
  float band_left = 0.0f;
  asset::Handle<Image> picture;
};

void draw_gui(World& world) {
  auto* gui = world.resource_ptr<gui::GuiContext>();
  if (!gui || !gui->in_frame()) return;
  auto& scene = world.resource<Scene>();
  ImTextureID picture = world.resource_ptr<gui::GuiTextures>()->add_image(scene.picture);
  ImDrawList* painter = ImGui::GetForegroundDrawList();
  painter->AddImage(picture, ImVec2(32.0f, 0.0f), ImVec2(64.0f, 32.0f));
  painter->AddRectFilled(ImVec2(scene.band_left, 0.0f), ImVec2(scene.band_left + 32.0f, 32.0f),
                         gui::Color32::rgba_premultiplied(128, 0, 0, 128).packed());
}

Image flat(uint8_t r, uint8_t g, uint8_t b) { return Image{2, 2, {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255}}; }

struct GuiOverWindow {
  fixture::AssetFolder folder;
  App app;

  // Over green; at a render scale below 1 the world, a red band over the top half of the window,
  // is drawn smaller and stretched.
  explicit GuiOverWindow(float render_scale = 1.0f) {
    app.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, asset::AssetPlugin{folder.root(), true});
    window::Window window;
    window.resolution.set(static_cast<float>(kWidth), static_cast<float>(kHeight));
    window.resolution.scale_factor_override = 1.0f;
    window.present_mode = window::PresentMode::AutoNoVsync;
    app.add_plugins(window::WindowPlugin{.primary_window = window}, Render2dPlugin{}, ShapePlugin{}, gui::GuiPlugin{});
    app.insert_resource(ClearColor{Color::srgb(0.0f, 1.0f, 0.0f)});
    app.init_resource<ReadBack>();
    auto& server = app.world().resource<asset::AssetServer>();
    app.insert_resource(Scene{0.0f, server.add(*app.world().resource_ptr<asset::Assets<Image>>(), flat(0, 0, 255))});
    app.add_systems(Update, draw_gui);
    app.add_systems(Last, system(read_back).after(gui::end_gui_frame).before(window::present_frames));
    auto camera = camera_2d();
    std::get<Camera>(camera.components).render_scale = render_scale;
    app.world().spawn(std::move(camera));
    if (render_scale < 1.0f) {
      app.add_systems(Update, [](ShapePainter painter) {
        painter.color = Color::srgb(1.0f, 0.0f, 0.0f);
        painter.set_translation({0.0f, 8.0f, 0.0f});
        painter.rect({64.0f, 16.0f});
      });
    }
  }

  const ReadBack& frame() {
    app.update();
    return app.world().resource<ReadBack>();
  }
};

TEST(GuiLayer, AFrameAtRestIsLaidOverAsItWasDrawnAndAnyChangeShowsAtOnce) {
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
  GuiOverWindow window;
  // Half-transparent red over green, and the blue picture.
  const Rgb band{128, 127, 0}, blue{0, 0, 255};
  auto near = [](Rgb a, Rgb b) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(a[c] - b[c]) > 1) return false;
    }
    return true;
  };
  std::vector<uint8_t> drawn;
  for (int i = 0; i < 3; ++i) drawn = window.frame().rgba;  // loaded, uploaded and drawn in full
  ASSERT_FALSE(drawn.empty()) << "no GL context";

  // At rest: the kept picture, the same pixels.
  for (int i = 0; i < 3; ++i) {
    const ReadBack& pixels = window.frame();
    EXPECT_TRUE(gui::last_frame_reused_picture());
    EXPECT_TRUE(near(pixels.at(8, 16), band));
    EXPECT_TRUE(near(pixels.at(48, 16), blue));
    for (std::size_t b = 0; b < drawn.size(); ++b) ASSERT_LE(std::abs(pixels.rgba[b] - drawn[b]), 1) << "byte " << b;
  }

  // New pixels in the picture under the same texture.
  *window.app.world().resource_ptr<asset::Assets<Image>>()->get_mut(window.app.world().resource<Scene>().picture) =
      flat(255, 255, 0);
  EXPECT_TRUE(near(window.frame().at(48, 16), (Rgb{255, 255, 0})));
  EXPECT_FALSE(gui::last_frame_reused_picture());

  // A shape moved: the band now reaches over the picture.
  window.frame();
  window.app.world().resource_mut<Scene>()->band_left = 16.0f;
  const Rgb band_over_yellow{255, 127, 0};
  const ReadBack& moved = window.frame();
  EXPECT_FALSE(gui::last_frame_reused_picture());
  EXPECT_TRUE(near(moved.at(8, 16), (Rgb{0, 255, 0})));
  EXPECT_TRUE(near(moved.at(40, 16), band_over_yellow));
  EXPECT_TRUE(near(window.frame().at(40, 16), band_over_yellow));
  EXPECT_TRUE(gui::last_frame_reused_picture());
}

// A world drawn smaller is stretched by the GUI under its kept picture in the same pass: the window
// shows what stretching it and drawing the shapes over it shows. While neither the world nor the GUI
// changes, later frames leave the window's picture as it is, unless every frame is asked for.
TEST(GuiLayer, OverAWorldDrawnSmallerOnePassLooksAsTheStretchAndTheShapes) {
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
  GuiOverWindow window(0.5f);
  for (int i = 0; i < 3; ++i) window.frame();  // loaded, uploaded and drawn in full
  window.app.world().resource_mut<Scene>()->band_left = 8.0f;
  window.frame();
  window.app.world().resource_mut<Scene>()->band_left = 0.0f;
  const std::vector<uint8_t> drawn = window.frame().rgba;  // stretched, then drawn shape by shape
  ASSERT_FALSE(drawn.empty()) << "no GL context";
  ASSERT_FALSE(gui::last_frame_reused_picture());
  auto near = [](Rgb a, Rgb b) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(a[c] - b[c]) > 1) return false;
    }
    return true;
  };
  auto shows_what_was_drawn = [&](const ReadBack& pixels) {
    EXPECT_TRUE(gui::last_frame_reused_picture());
    for (std::size_t b = 0; b < drawn.size(); ++b) {
      if (std::abs(pixels.rgba[b] - drawn[b]) > 1) {
        ADD_FAILURE() << "byte " << b << ": " << int{pixels.rgba[b]} << " against " << int{drawn[b]};
        return;
      }
    }
  };
  const ReadBack& laid = window.frame();  // the backdrop and the kept picture in one pass
  EXPECT_TRUE(laid.presented);
  ASSERT_NE(window.app.world().get_resource<gui::WindowBackdrop>(), nullptr) << "the renderer stretched it itself";
  shows_what_was_drawn(laid);
  const Rgb band_over_red{255, 0, 0}, band_over_green{128, 127, 0}, blue{0, 0, 255};
  EXPECT_TRUE(near(laid.at(8, 4), band_over_red)) << "the world's top half under the band";
  EXPECT_TRUE(near(laid.at(8, 28), band_over_green));
  EXPECT_TRUE(near(laid.at(48, 4), blue));
  EXPECT_TRUE(near(laid.at(48, 28), blue));

  for (int i = 0; i < 2; ++i) {  // nothing changed: the window keeps the picture laid above
    EXPECT_FALSE(window.frame().presented);
    EXPECT_TRUE(gui::last_frame_reused_picture());
  }
  window.app.insert_resource(window::DrawEveryFrame{});
  const ReadBack& asked = window.frame();
  EXPECT_TRUE(asked.presented);
  shows_what_was_drawn(asked);
  window.app.world().remove_resource<window::DrawEveryFrame>();
  EXPECT_FALSE(window.frame().presented);

  // A change shows at once.
  window.app.world().resource_mut<Scene>()->band_left = 16.0f;
  const ReadBack& moved = window.frame();
  EXPECT_TRUE(moved.presented);
  EXPECT_FALSE(gui::last_frame_reused_picture());
  EXPECT_TRUE(near(moved.at(8, 28), (Rgb{0, 255, 0})));
  EXPECT_TRUE(near(moved.at(40, 28), (Rgb{128, 0, 127})));
}

}  // namespace
}  // namespace engine::render
