// Painting the overlays: 2D texts where the camera shows their place, node trees with their fills
// and texts, all in the GUI's background layer (under every window), with fonts baked at the sizes
// drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/render/plugin.hpp"
#include "engine/task/plugin.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {
namespace {

// A whole app without a real window or a GPU: the GUI runs headless and the tests inspect the
// vertices it would have drawn. Each test builds its own, so baked fonts and entities do not carry
// over.
struct OverlayApp {
  App app;
  OverlayApp(float width = 400.0f, float height = 300.0f) {
    // OverlayPlugin comes after the asset plugin because its build loads the default font through
    // the asset server.
    app.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual},
                    asset::AssetPlugin{std::filesystem::path(TOVRIN_SOURCE_DIR) / "assets", true},
                    window::WindowPlugin{.primary_window = std::nullopt, .backend = window::Backend::None},
                    gui::GuiPlugin{gui::Backend::Headless}, render::Render2dPlugin{}, OverlayPlugin{});
    // The window plugin was told to make no primary window, so one of the wanted size is spawned
    // by hand.
    window::Window window;
    window.resolution.set(width, height);
    app.world().spawn(window, window::PrimaryWindow{});
    // The GUI takes its display size from here; it has to match the window for the expected
    // positions to hold.
    app.world().resource_ptr<gui::HeadlessInput>()->display_size = {width, height};
  }
  World& world() { return app.world(); }
  asset::Handle<gui::FontAsset> font(const char* path) {
    return world().resource<asset::AssetServer>().load<gui::FontAsset>(path);
  }
  // Dereferences the last frame's data, so at least one update must have run before this is
  // called.
  const ImDrawData& draw_data() { return *gui::last_draw_data(world().resource<gui::GuiContext>()); }

  struct Box {
    // Starts inside out, so the first matching vertex sets all four edges.
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
    int list = -1;  // the draw list it was found in
    bool empty() const { return list < 0; }
    float centre_x() const { return (min_x + max_x) / 2; }
    float centre_y() const { return (min_y + max_y) / 2; }
    float height() const { return max_y - min_y; }
  };
  // The box around every vertex of one colour in the last frame.
  Box vertices_of(gui::Color32 colour) {
    Box box;
    const ImDrawData& data = draw_data();
    for (int i = 0; i < data.CmdListsCount; ++i) {
      for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
        // Matches the exact packed colour. Things to be told apart in one test therefore need
        // different colours.
        if (v.col != colour.packed()) continue;
        box.min_x = std::min(box.min_x, v.pos.x);
        box.max_x = std::max(box.max_x, v.pos.x);
        box.min_y = std::min(box.min_y, v.pos.y);
        box.max_y = std::max(box.max_y, v.pos.y);
        // If several lists hold the colour, the last one is kept, so a result of 0 means no later
        // list had it.
        box.list = i;
      }
    }
    return box;
  }
};

TEST(Overlay, ColoursBecomeTheGuisPremultipliedBytes) {
  EXPECT_EQ(to_gui_color(Color::srgb(1.0f, 0.5f, 0.0f)), gui::Color32::rgba_premultiplied(255, 128, 0, 255));
  // Each channel is multiplied by alpha before rounding: 0.2 * 0.5 * 255 = 25.5, which rounds to
  // 26.
  EXPECT_EQ(to_gui_color(Color::srgba(1.0f, 0.2f, 0.2f, 0.5f)), gui::Color32::rgba_premultiplied(128, 26, 26, 128));
  // With alpha 0 every premultiplied channel is 0 as well.
  EXPECT_EQ(to_gui_color(Color::srgba(0.9f, 0.9f, 0.9f, 0.0f)), gui::Color32{});
  // Values above 1 and below 0 are clamped, and NaN counts as 0.
  EXPECT_EQ(to_gui_color(Color::srgba(2.0f, -1.0f, NAN, 1.0f)), gui::Color32::rgba_premultiplied(255, 0, 0, 255));
}

TEST(Overlay, AWorldTextStandsWhereTheCameraShowsItsPlaceAndGrowsWithTheZoom) {
  // The camera places it in window pixels; the GUI paints in points, scale pixels each.
  for (auto [zoom, scale] : {std::pair{1.0f, 1.0f}, std::pair{2.0f, 1.0f}, std::pair{1.0f, 1.5f}}) {
    SCOPED_TRACE(::testing::Message() << "zoom " << zoom << ", GUI scale " << scale);
    OverlayApp o;
    o.world().resource_ptr<gui::GuiContext>()->set_pixels_per_point(scale);
    render::OrthographicProjection projection;
    // The projection's scale is the inverse of the zoom: at zoom 2, half a world unit covers one
    // pixel.
    projection.scale = 1.0f / zoom;
    o.world().spawn(render::camera_2d(Transform::from_xyz(100, 50, 0), projection));
    const Color red = Color::srgb(1.0f, 0.2f, 0.2f);
    o.world().spawn(text_2d("37", o.font("fonts/pixel.ttf"), 28.0f, red, Transform::from_xyz(130, 40, 10)));
    o.app.update();  // asks for the size
    o.app.update();  // baked and painted
    const auto box = o.vertices_of(to_gui_color(red));
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.list, 0) << "the background layer";
    // 30 right of and 10 below the camera's centre (200, 150).
    EXPECT_NEAR(box.centre_x() * scale, 200 + 30 * zoom, 2.0f);
    // The text's y of 40 lies below the camera's 50 because world y points up, while window y
    // grows downwards. Vertices are in points, hence the factor: at scale 1.5 the pixel row 160 is
    // found near 106.7.
    EXPECT_NEAR(box.centre_y() * scale, 150 + 10 * zoom, 3.0f);
    // Digits fill only part of the font's height, so their box is held between half the font size
    // and the whole of it.
    EXPECT_GT(box.height() * scale, 14.0f * zoom);
    EXPECT_LT(box.height() * scale, 28.0f * zoom);
  }
}

TEST(Overlay, AHiddenWorldTextOrOneWithoutACameraIsNotPainted) {
  OverlayApp o;
  const Color shown = Color::srgb(0.9f, 0.9f, 0.9f), hidden = Color::srgb(0.1f, 0.9f, 0.1f);
  o.world().spawn(text_2d("12", o.font("fonts/pixel.ttf"), 20.0f, shown, Transform::identity()));
  o.world().spawn(text_2d("34", o.font("fonts/pixel.ttf"), 20.0f, hidden, Transform::identity(),
                          render::Visibility::Hidden));
  o.app.update();
  o.app.update();
  // The fonts have had two frames by now, so the missing camera is what keeps the text away.
  EXPECT_TRUE(o.vertices_of(to_gui_color(shown)).empty()) << "no camera";
  o.world().spawn(render::camera_2d());
  o.app.update();
  o.app.update();
  // The same text appears once a camera exists, which also shows that the check above was not
  // passing for want of a font.
  EXPECT_FALSE(o.vertices_of(to_gui_color(shown)).empty());
  EXPECT_TRUE(o.vertices_of(to_gui_color(hidden)).empty());
}

TEST(Overlay, NodesArePaintedUnderTheGuisWindows) {
  OverlayApp o(800, 600);
  const Color fill = Color::srgba(0.1f, 0.1f, 0.1f, 0.8f), gold = Color::srgb(1.0f, 0.843f, 0.0f);
  const Entity box = o.world().spawn(Node{.position_type = PositionType::Absolute,
                                          .left = Val::px(100),
                                          .top = Val::px(40),
                                          .padding = UiRect::all(Val::px(10))},
                                     BackgroundColor{fill});
  const Entity text = o.world().spawn(text_node("Round draw", o.font("fonts/main.ttf"), 32.0f, gold));
  o.world().add_child(box, text);
  // The window gives the GUI a second draw list, so that index 0 for the overlays means something.
  o.app.add_systems(Update, [](ResMut<gui::GuiContext>) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(50, 50));
    ImGui::Begin("a window");
    ImGui::End();
  });
  o.app.update();
  o.app.update();
  const auto background = o.vertices_of(to_gui_color(fill));
  const auto letters = o.vertices_of(to_gui_color(gold));
  ASSERT_FALSE(background.empty());
  ASSERT_FALSE(letters.empty());
  EXPECT_EQ(background.list, 0);
  EXPECT_EQ(letters.list, 0);
  EXPECT_GT(o.draw_data().CmdListsCount, 1) << "the window's own list comes after";
  const ComputedNode& placed = *o.world().get<ComputedNode>(box);
  EXPECT_EQ(placed.position, (Vec2{100, 40}));
  EXPECT_NEAR(background.min_x, 100, 0.5f);
  EXPECT_NEAR(background.min_y, 40, 0.5f);
  EXPECT_NEAR(background.max_x, 100 + placed.size.x, 0.5f);
  // Padding accounts for only 20 of the width; the rest has to come from the measured text.
  EXPECT_GT(placed.size.x, 100.0f) << "measured with the font";
  // The letters start inside the padding, at 100 + 10, with half a unit allowed for snapping to
  // pixels.
  EXPECT_GE(letters.min_x, 110 - 0.5f);
  EXPECT_LE(letters.max_x, 100 + placed.size.x - 10 + 0.5f);
}

}  // namespace
}  // namespace engine::ui
