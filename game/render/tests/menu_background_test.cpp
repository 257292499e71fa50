// The main menu's background in the client's renderer: one camera and one rectangle per visit to
// the menu, gone in a match, the 15-frames-a-second cap in the menu and the player's limiter in a
// match, the time it is given, and a rectangle that covers the window at any size.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "engine/frame_pace/frame_pace.hpp"
#include "game/render/tests/render_app.hpp"
#include "game/ui/menu/main_menu/background.hpp"

namespace game::render {
namespace {

using fixture::AppState;
using fixture::RenderApp;
using game::ui::menu::main_menu::BackgroundMaterial;
using game::ui::menu::main_menu::MainMenuBackground;
using game::ui::menu::main_menu::MainMenuCamera;
using engine::frame_pace::Limiter;

struct MenuBackgroundTest : ::testing::Test {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("menu-background-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  RenderApp r;

  MenuBackgroundTest() {
    settings::Settings saved = settings::Settings::defaults();
    saved.video.fps_limiter = settings::fps_limiter::Fixed{144};
    auto persisted = settings::build_settings(folder / "settings.yaml", saved);
    r.world().insert_resource(std::move(*persisted));
    r.world().insert_resource(engine::frame_pace::FramePaceSettings{Limiter::off()});
  }
  ~MenuBackgroundTest() override { std::filesystem::remove_all(folder); }

  std::size_t cameras() { return r.count<MainMenuCamera>(); }
  std::size_t backgrounds() { return r.count<MainMenuBackground>(); }
  Limiter limiter() { return r.world().resource<engine::frame_pace::FramePaceSettings>().limiter; }
  void resize(float width, float height) {
    for (auto window : engine::Query<engine::window::Window&>(r.world())) window->resolution.set(width, height);
  }
};

TEST_F(MenuBackgroundTest, OneCameraAndOneRectanglePerVisitNoneInAMatch) {
  r.app.update();  // the first entry into the menu
  EXPECT_EQ(cameras(), 1u);
  EXPECT_EQ(backgrounds(), 1u);
  EXPECT_EQ(limiter(), Limiter::manual(engine::Duration::from_nanos(66'666'667)));

  // The menu's camera is the one that draws (the lowest order), and the rectangle is drawn with
  // the background's shader.
  r.app.update();
  const auto& list = r.world().resource<engine::render::DrawList>();
  ASSERT_TRUE(list.camera.has_value());
  EXPECT_TRUE(r.world().has<MainMenuCamera>(*list.camera));
  ASSERT_EQ(list.materials.size(), 1u);
  EXPECT_EQ(r.world().resource<engine::asset::AssetServer>().path_of(list.materials[0].shader),
            "shaders/background.frag");
  // Its soft clouds are drawn at a quarter of the window's resolution and stretched over it.
  EXPECT_EQ(list.target[0], (list.viewport[0] + 2) / 4);
  EXPECT_EQ(list.target[1], (list.viewport[1] + 2) / 4);

  // Back in the menu by another way (a failed connection): still one of each.
  r.go(AppState::Loading);
  EXPECT_EQ(backgrounds(), 1u) << "the background stays while loading";
  r.go(AppState::Menu);
  EXPECT_EQ(cameras(), 1u);
  EXPECT_EQ(backgrounds(), 1u);

  // A match removes both and gives the player's limiter back.
  r.go(AppState::Connected);
  EXPECT_EQ(cameras(), 0u);
  EXPECT_EQ(backgrounds(), 0u);
  EXPECT_EQ(limiter(), settings::FpsLimiter{settings::fps_limiter::Fixed{144}}.to_limiter());

  r.go(AppState::Disconnecting);
  r.go(AppState::Menu);
  EXPECT_EQ(cameras(), 1u);
  EXPECT_EQ(backgrounds(), 1u);
  EXPECT_EQ(limiter(), Limiter::manual(engine::Duration::from_nanos(66'666'667)));
}

TEST_F(MenuBackgroundTest, ItsTimeIsTheClocksSinceTheStart) {
  for (int i = 0; i < 5; ++i) r.app.update();  // 100 ms a frame
  const auto& materials = r.world().resource<engine::asset::Assets<BackgroundMaterial>>();
  ASSERT_EQ(materials.size(), 1u);
  float time = -1.0f;
  materials.for_each([&](engine::asset::AssetId, const BackgroundMaterial& m) { time = m.time; });
  EXPECT_FLOAT_EQ(time, r.world().resource<engine::Time<>>().elapsed_secs());
  EXPECT_GT(time, 0.3f);
  const auto& drawn = r.world().resource<engine::render::DrawList>().materials.at(0).uniforms;
  EXPECT_EQ(drawn.at(0).name, "time");
  EXPECT_EQ(drawn.at(1).name, "color_a");
  EXPECT_EQ(drawn.at(2).name, "color_b");
}

// The shader is handed the time in whole frames of the menu (15 a second): frames drawn faster show
// one picture, which the renderer keeps instead of drawing the clouds again.
TEST(BackgroundMaterialTime, TheShaderSeesTheTimeInWholeFramesOfTheMenu) {
  auto handed = [](float time) {
    engine::render::MaterialUniforms out;
    BackgroundMaterial{.time = time}.write_uniforms(out);
    return out.values().at(0).value[0];
  };
  const float frame = 1.0f / 15.0f;
  for (float time : {0.0f, 0.05f, 0.07f, 1.0f, 10.01f, 600.5f}) {
    SCOPED_TRACE(time);
    const float shown = handed(time);
    EXPECT_LE(shown, time);
    EXPECT_LT(time - shown, frame * 1.001f);
    EXPECT_NEAR(shown / frame, std::round(shown / frame), 1e-3f);
    EXPECT_EQ(handed(shown + frame * 0.5f), shown) << "one picture for the whole frame";
  }
}

// The rectangle is 2000 units across; larger windows (a 4K monitor at scale 1) must not show its
// edges.
TEST_F(MenuBackgroundTest, TheRectangleCoversTheWindowAtAnySize) {
  const std::pair<float, float> sizes[] = {{1280, 720}, {1999, 1999}, {3840, 2160}, {2000, 4000}, {7680, 4320}};
  for (auto [width, height] : sizes) {
    resize(width, height);
    r.app.update();
    r.app.update();
    const auto& list = r.world().resource<engine::render::DrawList>();
    ASSERT_EQ(list.materials.size(), 1u);
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const auto& v : list.materials[0].vertices) {
      min_x = std::min(min_x, v.x);
      max_x = std::max(max_x, v.x);
      min_y = std::min(min_y, v.y);
      max_y = std::max(max_y, v.y);
    }
    EXPECT_LE(min_x, list.view_rect.min.x) << width << "x" << height;
    EXPECT_GE(max_x, list.view_rect.max.x) << width << "x" << height;
    EXPECT_LE(min_y, list.view_rect.min.y) << width << "x" << height;
    EXPECT_GE(max_y, list.view_rect.max.y) << width << "x" << height;
  }
}

}  // namespace
}  // namespace game::render
