// The GUI layer without a window: colours, fonts and text styles, a frame's draw data, and the
// renderer's premultiplied preparation.

#include "engine/gui/gui.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gui/font_asset.hpp"
#include "engine/task/plugin.hpp"
#include "engine/window/window.hpp"

namespace engine::gui {
namespace {

TEST(Color32, GammaAndLinearMultiply) {
  Color32 gold = Color32::rgb(212, 175, 55);
  EXPECT_EQ(gold.linear_multiply(0.3f), Color32::rgba_premultiplied(123, 100, 28, 77));
  EXPECT_EQ(Color32::rgb(245, 245, 220).linear_multiply(0.8f), Color32::rgba_premultiplied(222, 222, 199, 204));
  // gamma_multiply scales the stored bytes themselves, alpha included, with halves rounded up: 175
  // * 0.5 = 87.5 gives 88, and 255 * 0.5 = 127.5 gives 128.
  EXPECT_EQ(gold.gamma_multiply(0.5f), Color32::rgba_premultiplied(106, 88, 28, 128));
  // Each channel saturates on its own: 212 and 175 double past 255 and are clamped, while 55
  // becomes 110.
  EXPECT_EQ(gold.gamma_multiply(2.0f), Color32::rgba_premultiplied(255, 255, 110, 255));
  EXPECT_EQ(Color32::from_packed(gold.packed()), gold);
  // Both conversions must be exact inverses over all 256 bytes. The counter is an int because a
  // uint8_t would wrap to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(srgb_byte_from_linear(linear_from_srgb_byte(static_cast<uint8_t>(b))), b);
}

// Each test gets a fresh App, since the test framework builds a new fixture per test. The plugins
// are added in the constructor, so a test body can go straight to adding systems and calling
// update().
struct HeadlessGui : ::testing::Test {
  App app;
  HeadlessGui() {
    app.add_plugins(window::WindowPlugin{.backend = window::Backend::None}, GuiPlugin{Backend::Headless});
  }
  GuiContext& gui() { return *app.world().resource_ptr<GuiContext>(); }
};

TEST_F(HeadlessGui, AFrameDrawsWhatTheSystemsDrew) {
  // An unusual colour that stands for the label alone, so finding it in a vertex proves the text
  // was drawn and not just the window around it. Its channels stay at or below alpha, as
  // premultiplied colours require.
  Color32 colour = Color32::rgba_premultiplied(10, 20, 30, 40);
  app.add_systems(Update, [colour](ResMut<GuiContext> gui) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("test");
    label(gui.get(), "hello", FontId{20.0f, FontFamily::Proportional}, colour);
    ImGui::End();
  });
  app.update();
  // The draw data is read after update() has returned, so it has to outlive the frame that
  // produced it.
  const ImDrawData* data = last_draw_data(gui());
  ASSERT_NE(data, nullptr);
  bool found = false;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) found = found || v.col == colour.packed();
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(gui().in_frame());
}

TEST_F(HeadlessGui, NamedItemsAreThoseOfTheLastFinishedFrame) {
  // Captured by reference, so the same system can draw the items in the first frame and leave them
  // out in the second.
  bool draw = true;
  app.add_systems(Update, [&draw](ResMut<GuiContext>) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    if (draw) {
      ImGui::SetCursorScreenPos(ImVec2(40, 50));
      allocate_clickable("##play", ImVec2(100, 30));
      // ImGui shows the text before "###" and takes the widget's identity from what follows. The
      // lookup name comes from neither: name_last_item gives it explicitly, and must directly
      // follow the widget it names.
      ImGui::Button("Edit###edit");
      name_last_item("edit");
    }
    ImGui::End();
  });
  app.update();
  auto play = named_item(gui(), "##play");
  ASSERT_TRUE(play.has_value());
  EXPECT_EQ(play->min.x, 40.0f);
  EXPECT_EQ(play->min.y, 50.0f);
  // The rectangle starts at (40, 50) and measures 100 x 30, so its centre is at x = 40 + 50 = 90
  // and its bottom at y = 50 + 30 = 80.
  EXPECT_EQ(play->center().x, 90.0f);
  EXPECT_EQ(play->max.y, 80.0f);
  auto edit = named_item(gui(), "edit");
  ASSERT_TRUE(edit.has_value());
  EXPECT_GT(edit->min.y, play->max.y);
  // The button's visible text is no key; lookups match the given name exactly, including case.
  EXPECT_FALSE(named_item(gui(), "Edit").has_value());
  // The window is still drawn in the next frame but without its items, so names must be dropped
  // with the frame that held them and not pile up.
  draw = false;
  app.update();
  EXPECT_FALSE(named_item(gui(), "##play").has_value());
}

TEST_F(HeadlessGui, FontsBakeEveryTextStyleSizeAndApplyAtTheNextFrame) {
  // One frame runs with the default fonts first, so that the changes below replace fonts already
  // in use.
  app.update();
  TextStyles styles = default_text_styles();
  // A style added by name counts like the default ones: its size joins those baked for the
  // proportional family.
  styles[TextStyle::named("Context")] = FontId{20.0f, FontFamily::Proportional};
  gui().set_text_styles(styles);
  FontDefinitions defs;
  defs.extra_sizes = {32.0f};
  // set_fonts only queues the definitions. The fonts stay pending until the next update() puts
  // them in place.
  gui().set_fonts(defs);
  EXPECT_TRUE(gui().fonts_pending());
  app.update();
  EXPECT_FALSE(gui().fonts_pending());
  EXPECT_EQ(gui().text_style(TextStyle::named("Context")).size, 20.0f);
  EXPECT_FLOAT_EQ(gui().font(FontId{32.0f, FontFamily::Proportional}).font->FontSize, 32.0f);
  EXPECT_FLOAT_EQ(gui().font(FontId{20.0f, FontFamily::Proportional}).font->FontSize, 20.0f);
  // The monospace family is baked at its own styles' sizes; others draw the nearest one scaled.
  EXPECT_FLOAT_EQ(gui().font(FontId{12.0f, FontFamily::Monospace}).font->FontSize, 12.0f);
  // Size 20 was requested for the proportional family only, so monospace falls back to its 12
  // bake. The requested size is returned beside the font, and drawing enlarges the glyphs by 20 /
  // 12, about 1.67.
  auto scaled = gui().font(FontId{20.0f, FontFamily::Monospace});
  EXPECT_FLOAT_EQ(scaled.font->FontSize, 12.0f);
  EXPECT_FLOAT_EQ(scaled.size, 20.0f);
}

// GUI points and window pixels: at 1.5 pixels a point a 1920 x 1080 window is 1280 x 720 points,
// the pointer is read in points, fonts are baked at their size in pixels (laid out in points), and
// named items are kept in pixels.
TEST_F(HeadlessGui, PixelsPerPointScaleTheWholeGui) {
  app.world().resource_mut<HeadlessInput>()->display_size = Vec2{1920.0f, 1080.0f};
  app.world().resource_mut<HeadlessInput>()->pointer = Vec2{300.0f, 150.0f};
  // Set before the first update(), so the first fonts baked already use this scale. The two
  // refused values come after it to show that they leave 1.5 standing instead of resetting it.
  gui().set_pixels_per_point(1.5f);
  gui().set_pixels_per_point(std::nanf(""));  // ignored
  gui().set_pixels_per_point(-1.0f);          // ignored
  EXPECT_FLOAT_EQ(gui().pixels_per_point(), 1.5f);
  app.add_systems(Update, [](ResMut<GuiContext>) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(40, 50));
    allocate_clickable("##play", ImVec2(100, 30));
    ImGui::End();
  });
  app.update();
  // ImGui's free functions work on whichever context is current, so this one is selected before
  // its IO and font size are read.
  gui().make_current();
  EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.x, 1280.0f);
  EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.y, 720.0f);
  // The pointer was given in pixels as (300, 150); divided by 1.5 it is (200, 100) in points.
  EXPECT_FLOAT_EQ(ImGui::GetIO().MousePos.x, 200.0f);
  EXPECT_FLOAT_EQ(ImGui::GetIO().MousePos.y, 100.0f);
  const TextStyles styles = default_text_styles();
  auto body = gui().font(styles.at(TextStyle::body()));
  // The bake is 12.5 * 1.5 = 18.75 pixels high for sharp glyphs, while the size handed to layout
  // stays 12.5 points.
  EXPECT_FLOAT_EQ(body.font->FontSize, 12.5f * 1.5f);
  EXPECT_FLOAT_EQ(body.size, 12.5f);
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 12.5f) << "laid out in points";
  auto play = named_item(gui(), "##play");
  ASSERT_TRUE(play.has_value());
  // The item was laid out in points from (40, 50) to (140, 80); times 1.5 its corners are (60, 75)
  // and (210, 120) in pixels.
  EXPECT_FLOAT_EQ(play->min.x, 60.0f);
  EXPECT_FLOAT_EQ(play->min.y, 75.0f);
  EXPECT_FLOAT_EQ(play->max.x, 210.0f);
  EXPECT_FLOAT_EQ(play->max.y, 120.0f);
}

// Images as GUI textures: one id per image, the image kept loaded while registered, and the
// window renderer's binding of our ids (the image's texture once uploaded, the placeholder before).
TEST(GuiTextures, OneIdPerImageAndTheImageKeptAlive) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  const auto root = std::filesystem::temp_directory_path() / ("gui-textures-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  // Font assets take the place of images here: only their ids and whether they stay loaded matter,
  // so any bytes will do. Each temporary stream is closed at the end of its statement, before
  // anything loads the file.
  for (const char* name : {"a.ttf", "b.ttf"}) std::ofstream(root / name) << "not really a font, only its bytes";
  App app;
  app.add_plugins(task::TaskPoolPlugin{.mode = task::TaskPool::Mode::Manual}, asset::AssetPlugin{root, true},
                  window::WindowPlugin{.backend = window::Backend::None},
                  GuiPlugin{Backend::Headless});
  register_font_asset(app);
  auto& textures = *app.world().resource_ptr<GuiTextures>();
  // The id and the texture id are declared outside the block so they outlast the handles, which
  // are all dropped at its end. From then on only the registry can keep the assets loaded.
  asset::AssetId a_id;
  ImTextureID a = nullptr;
  {
    const auto& server = app.world().resource<asset::AssetServer>();
    auto handle = server.load<FontAsset>("a.ttf");
    a_id = handle.id();
    a = textures.add_image(handle);
    EXPECT_EQ(textures.add_image(server.load<FontAsset>("a.ttf")), a);
    EXPECT_NE(textures.add_image(server.load<FontAsset>("b.ttf")), a);
  }
  app.update();
  app.update();
  EXPECT_TRUE(app.world().resource<asset::AssetServer>().is_loaded(a_id)) << "the registry keeps the image";
  EXPECT_EQ(textures.get(a_id), a);
  EXPECT_EQ(textures.size(), 2u);
  EXPECT_TRUE(GuiTextures::is_registered_id(a));

  ImDrawList list(ImGui::GetDrawListSharedData());
  auto font_atlas = reinterpret_cast<ImTextureID>(uintptr_t{7});
  // One command for each case: an image without a backend texture, one that will get it, and an id
  // the registry never gave out. b.ttf was registered second, so it is entry 1.
  for (ImTextureID id : {a, textures.entries()[1].id, font_atlas}) {
    ImDrawCmd cmd;
    cmd.TextureId = id;
    list.CmdBuffer.push_back(cmd);
  }
  // Plays the part of the upload by giving entry 1 a backend texture; entry 0 keeps none.
  textures.entries()[1].backend = 42;
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  bind_registered_textures(&data, textures);
  EXPECT_EQ(list.CmdBuffer[0].TextureId, nullptr) << "not uploaded: the placeholder (none without a window)";
  EXPECT_EQ(list.CmdBuffer[1].TextureId, reinterpret_cast<ImTextureID>(uintptr_t{42}));
  // Ids that are not the registry's must pass through unchanged, or the font atlas would lose its
  // texture.
  EXPECT_EQ(list.CmdBuffer[2].TextureId, font_atlas);
  std::filesystem::remove_all(root);
}

TEST_F(HeadlessGui, LongTextsWrapAtSpaces) {
  app.update();  // the fonts are built
  const FontId font{16.0f, FontFamily::Proportional};
  const float word = text_size(gui(), "server", font).x;
  EXPECT_EQ(wrap_lines(gui(), "Disconnected from the server", font, 1000.0f),
            std::vector<std::string>{"Disconnected from the server"});
  // A width of zero turns wrapping off; otherwise this text would break at its space.
  EXPECT_EQ(wrap_lines(gui(), "a b", font, 0.0f), std::vector<std::string>{"a b"});
  // The limit is exactly the width of the first two words, so a line that just fits is kept whole.
  // The space at the break belongs to neither line.
  const auto lines = wrap_lines(gui(), "Disconnected from the server", font, text_size(gui(), "Disconnected from", font).x);
  EXPECT_EQ(lines, (std::vector<std::string>{"Disconnected from", "the server"}));
  EXPECT_EQ(wrap_lines(gui(), "Disconnected server", font, word),
            (std::vector<std::string>{"Disconnected", "server"}))
      << "a word wider than the width keeps a line of its own";
}

// The test-only items file: written when the named items change, in whole window pixels, and
// not at all without the setting.
TEST(UiItemsFile, FollowsTheNamedItemsOnlyWhenAskedFor) {
  const std::string path = ::testing::TempDir() + "ui-items-" + std::to_string(::getpid()) + ".json";
  std::filesystem::remove(path);
  // A missing file reads as an empty string, so a comparison fails cleanly when nothing was
  // written.
  auto read = [&] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Shared by reference with every copy of the draw system, so changing it moves the item in the
  // next frame.
  float y = 50.25f;
  auto draw = [&y](ResMut<GuiContext>) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(40.4f, y));
    allocate_clickable("join-server", ImVec2(100, 30));
    ImGui::End();
  };
  {
    App off;
    off.add_plugins(window::WindowPlugin{.backend = window::Backend::None}, GuiPlugin{Backend::Headless});
    off.add_systems(Update, draw);
    off.update();
    EXPECT_FALSE(off.world().has_resource<UiItemsFile>());
  }
  // The variable is set only while the plugins are added and removed before the first update, so
  // the path has to be picked up during plugin setup.
  ASSERT_EQ(::setenv(kUiItemsVariable, path.c_str(), 1), 0);
  App on;
  on.add_plugins(window::WindowPlugin{.backend = window::Backend::None}, GuiPlugin{Backend::Headless});
  ::unsetenv(kUiItemsVariable);
  on.add_systems(Update, draw);
  on.update();
  EXPECT_EQ(read(), R"({"items":[{"name":"join-server","x":40,"y":50,"w":100,"h":30}]})");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // Deleting the file makes a rewrite visible: the next frame draws the same item, so the file
  // must stay away until y changes.
  std::filesystem::remove(path);
  on.update();
  EXPECT_FALSE(std::filesystem::exists(path)) << "an unchanged list is not written again";
  y = 70.0f;
  on.update();
  EXPECT_EQ(read(), R"({"items":[{"name":"join-server","x":40,"y":70,"w":100,"h":30}]})");
  std::filesystem::remove(path);
}

TEST(Premultiplied, TransparentEdgesBecomeBlackAndBlendingIsSetFirst) {
  ImDrawList list(ImGui::GetDrawListSharedData());
  list.CmdBuffer.push_back(ImDrawCmd{});
  // With premultiplied blending the colour is added in full whatever its alpha, so a fully
  // transparent gold vertex would still glow. It has to become all zero.
  list.VtxBuffer.push_back(ImDrawVert{ImVec2(0, 0), ImVec2(0, 0), IM_COL32(212, 175, 55, 0)});
  // Here alpha is 30 and the colour must come out unchanged: only fully transparent vertices are
  // cleared, and nothing is multiplied by alpha.
  list.VtxBuffer.push_back(ImDrawVert{ImVec2(0, 0), ImVec2(0, 0), IM_COL32(212, 175, 55, 30)});
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  prepare_for_premultiplied_blending(&data);
  EXPECT_EQ(list.VtxBuffer[0].col, 0u);
  EXPECT_EQ(list.VtxBuffer[1].col, IM_COL32(212, 175, 55, 30));
  // One command went in, so the second is the callback put in front, which has to run before the
  // first draw to set the blending.
  ASSERT_EQ(list.CmdBuffer.Size, 2);
  EXPECT_NE(list.CmdBuffer[0].UserCallback, nullptr);
}

}  // namespace
}  // namespace engine::gui
