// A camera's render scale on a real window (Xvfb, Mesa's software GL): the frame is drawn into a
// smaller picture and stretched over the whole window with linear filtering, so a sharp edge
// comes out soft while flat colours, the clear colour among them, stay exact.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "engine/asset/asset_server.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/tests/fixture.hpp"
#include "engine/testing/virtual_display.hpp"

namespace engine::render {
namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};
constexpr uint32_t kWidth = 64, kHeight = 32;

// Resource: the window's pixels as the frame left them, read before they are presented.
struct ReadBack {
  std::vector<uint8_t> rgba;  // bottom row first
  Rgb at(uint32_t x, uint32_t y_from_top) const {
    const uint8_t* p = &rgba[((kHeight - 1 - y_from_top) * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

void read_back(World& world) {
  if (!window::has_gl_context(world)) return;
  auto& out = *world.resource_ptr<ReadBack>();
  out.rgba.assign(kWidth * kHeight * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
}

// A 64 × 32 window over green: a red square left of the middle and a blue one right of it, 16
// pixels high in the middle rows.
std::optional<ReadBack> draw_at(float render_scale) {
  fixture::AssetFolder folder;
  App app;
  app.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, asset::AssetPlugin{folder.root(), true});
  window::Window window;
  window.resolution.set(static_cast<float>(kWidth), static_cast<float>(kHeight));
  window.resolution.scale_factor_override = 1.0f;
  window.present_mode = window::PresentMode::AutoNoVsync;
  app.add_plugins(window::WindowPlugin{.primary_window = window}, Render2dPlugin{}, ShapePlugin{});
  app.insert_resource(ClearColor{Color::srgb(0.0f, 1.0f, 0.0f)});
  app.init_resource<ReadBack>();
  app.add_systems(Last, system(read_back).after(render_frame).before(window::present_frames));
  app.add_systems(Update, [](ShapePainter painter) {
    painter.color = Color::srgb(1.0f, 0.0f, 0.0f);
    painter.set_translation({-16.0f, 0.0f, 0.0f});
    painter.rect({32.0f, 16.0f});
    painter.color = Color::srgb(0.0f, 0.0f, 1.0f);
    painter.set_translation({16.0f, 0.0f, 0.0f});
    painter.rect({32.0f, 16.0f});
  });
  auto camera = camera_2d();
  std::get<Camera>(camera.components).render_scale = render_scale;
  app.world().spawn(std::move(camera));
  for (int frame = 0; frame < 3; ++frame) app.update();
  const ReadBack& pixels = app.world().resource<ReadBack>();
  if (pixels.rgba.empty()) return std::nullopt;
  return pixels;
}

TEST(Offscreen, AReducedScaleIsStretchedOverTheWholeWindowSmoothly) {
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
  struct Case {
    float scale;
    bool soft_edge;  // the squares' meeting column is a blend of both
  };
  for (const Case c : {Case{1.0f, false}, Case{0.25f, true}, Case{0.5f, true}}) {
    SCOPED_TRACE(c.scale);
    std::optional<ReadBack> pixels = draw_at(c.scale);
    ASSERT_TRUE(pixels.has_value()) << "no GL context";
    // Flat colours are exact everywhere they are whole at the smaller size: the corners (the
    // picture reaches every edge of the window), the clear colour above and below, the squares.
    EXPECT_EQ(pixels->at(0, 0), kGreen);
    EXPECT_EQ(pixels->at(kWidth - 1, 0), kGreen);
    EXPECT_EQ(pixels->at(0, kHeight - 1), kGreen);
    EXPECT_EQ(pixels->at(kWidth - 1, kHeight - 1), kGreen);
    EXPECT_EQ(pixels->at(kWidth / 2, 2), kGreen);
    EXPECT_EQ(pixels->at(4, kHeight / 2), kRed);
    EXPECT_EQ(pixels->at(kWidth - 5, kHeight / 2), kBlue);
    const Rgb left = pixels->at(kWidth / 2 - 1, kHeight / 2), right = pixels->at(kWidth / 2, kHeight / 2);
    if (c.soft_edge) {
      EXPECT_GT(left[0], right[0]) << "red fades toward the edge";
      EXPECT_LT(left[2], right[2]) << "blue fades toward the edge";
      EXPECT_NE(left, kRed);
      EXPECT_NE(right, kBlue);
    } else {
      EXPECT_EQ(left, kRed);
      EXPECT_EQ(right, kBlue);
    }
  }
}

// A frame that draws what the last one drew shows the smaller picture again without drawing it;
// a changed shape or a changed picture is drawn at once.
TEST(Offscreen, APictureIsKeptOnlyWhileNothingItShowsChanged) {
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
  struct Scene {
    Color color = Color::srgb(1.0f, 0.0f, 0.0f);
    asset::Handle<Image> picture;
  };
  fixture::AssetFolder folder;
  App app;
  app.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, asset::AssetPlugin{folder.root(), true});
  window::Window window;
  window.resolution.set(static_cast<float>(kWidth), static_cast<float>(kHeight));
  window.resolution.scale_factor_override = 1.0f;
  window.present_mode = window::PresentMode::AutoNoVsync;
  app.add_plugins(window::WindowPlugin{.primary_window = window}, Render2dPlugin{}, ShapePlugin{});
  app.insert_resource(ClearColor{Color::srgb(0.0f, 1.0f, 0.0f)});
  app.init_resource<ReadBack>();
  app.add_systems(Last, system(read_back).after(render_frame).before(window::present_frames));
  auto& server = app.world().resource<asset::AssetServer>();
  const Image blue{1, 1, {0, 0, 255, 255}};
  app.insert_resource(Scene{Color::srgb(1.0f, 0.0f, 0.0f), server.add(*app.world().resource_ptr<asset::Assets<Image>>(), blue)});
  app.add_systems(Update, [](Res<Scene> scene, ShapePainter painter) {
    painter.color = scene->color;
    painter.set_translation({-16.0f, 0.0f, 0.0f});
    painter.rect({32.0f, 32.0f});
  });
  Sprite sprite = Sprite::from_image(app.world().resource<Scene>().picture);
  sprite.custom_size = Vec2{32.0f, 32.0f};
  app.world().spawn(spatial(Transform::from_xyz(16.0f, 0.0f, 0.0f)), std::move(sprite));
  auto camera = camera_2d();
  std::get<Camera>(camera.components).render_scale = 0.25f;
  app.world().spawn(std::move(camera));
  auto frame = [&app] {
    app.update();
    return std::pair{app.world().resource<RenderStats>().picture_kept, app.world().resource<ReadBack>()};
  };
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_FALSE(app.world().resource<ReadBack>().rgba.empty()) << "no GL context";
  const Rgb red{255, 0, 0}, blue_rgb{0, 0, 255};
  {
    auto [kept, pixels] = frame();
    EXPECT_TRUE(kept);
    EXPECT_EQ(pixels.at(4, kHeight / 2), red);
    EXPECT_EQ(pixels.at(kWidth - 5, kHeight / 2), blue_rgb);
  }
  app.world().resource_mut<Scene>()->color = Color::srgb(1.0f, 1.0f, 1.0f);
  {
    auto [kept, pixels] = frame();
    EXPECT_FALSE(kept);
    EXPECT_EQ(pixels.at(4, kHeight / 2), (Rgb{255, 255, 255}));
  }
  EXPECT_TRUE(frame().first);
  *app.world().resource_ptr<asset::Assets<Image>>()->get_mut(app.world().resource<Scene>().picture) =
      Image{1, 1, {255, 255, 0, 255}};
  {
    auto [kept, pixels] = frame();
    EXPECT_FALSE(kept);
    EXPECT_EQ(pixels.at(kWidth - 5, kHeight / 2), (Rgb{255, 255, 0}));
  }
  EXPECT_TRUE(frame().first);
}

// The window is not cleared before the renderer draws: once no camera draws, the renderer clears
// it itself, so nothing of an earlier frame stays behind.
TEST(Offscreen, AWindowNoCameraDrawsIsClearedToBlack) {
  ASSERT_TRUE(testing::use_shared_display()) << "Xvfb did not start";
  fixture::AssetFolder folder;
  App app;
  app.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, asset::AssetPlugin{folder.root(), true});
  window::Window window;
  window.resolution.set(static_cast<float>(kWidth), static_cast<float>(kHeight));
  window.resolution.scale_factor_override = 1.0f;
  window.present_mode = window::PresentMode::AutoNoVsync;
  app.add_plugins(window::WindowPlugin{.primary_window = window}, Render2dPlugin{});
  app.insert_resource(ClearColor{Color::srgb(0.0f, 1.0f, 0.0f)});
  app.init_resource<ReadBack>();
  app.add_systems(Last, system(read_back).after(render_frame).before(window::present_frames));
  const Entity camera = app.world().spawn(camera_2d());
  for (int frame = 0; frame < 3; ++frame) app.update();
  ASSERT_FALSE(app.world().resource<ReadBack>().rgba.empty()) << "no GL context";
  EXPECT_EQ(app.world().resource<ReadBack>().at(kWidth / 2, kHeight / 2), kGreen);
  app.world().despawn(camera);
  for (int frame = 0; frame < 3; ++frame) {
    app.update();
    EXPECT_EQ(app.world().resource<ReadBack>().at(kWidth / 2, kHeight / 2), (Rgb{0, 0, 0}));
  }
}

}  // namespace
}  // namespace engine::render
