// The theme: its colours and derived values, the style it installs, the title, the three button
// states and the loading dots in the draw data, and the animation clock.

#include "game/ui/themes/tovrin/theme.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "game/ui/tests/gui_driver.hpp"

namespace game::ui::themes::tovrin {
namespace {

using engine::gui::Color32;
using P = ThemePalette;
using testing::GuiDriver;

constexpr Color32 c(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color32::rgba_premultiplied(r, g, b, a); }

TEST(Theme, PaletteAndDerivedColours) {
  const Color32 palette[] = {P::gold,       P::saddle_brown, P::peru,       P::beige,       P::dark_brown, P::forest_green,
                             P::dark_red,   P::shadow_black, P::panel_fill, P::panel_light, P::wood};
  const Color32 expected[] = {c(212, 175, 55, 255), c(139, 69, 19, 255),  c(205, 133, 63, 255), c(245, 245, 220, 255),
                              c(47, 27, 20, 255),   c(34, 139, 34, 255),  c(139, 0, 0, 255),    c(20, 12, 8, 240),
                              c(47, 27, 20, 230),   c(62, 39, 35, 220),   c(101, 67, 33, 200)};
  for (std::size_t i = 0; i < std::size(palette); ++i) EXPECT_EQ(palette[i], expected[i]) << i;

  PanelFrame frame = panel_frame();
  EXPECT_EQ(frame.fill, c(47, 27, 20, 230));
  EXPECT_EQ(frame.outline, (Stroke{2.0f, c(123, 100, 28, 77)}));
  EXPECT_EQ(frame.corner_radius, 8.0f);
  EXPECT_EQ(frame.inner_margin, 16.0f);
  EXPECT_EQ(frame.shadow, (Shadow{0.0f, 8.0f, 8.0f, 0.0f, c(0, 0, 0, 120)}));
  EXPECT_EQ(P::beige.linear_multiply(0.8f), c(222, 222, 199, 204));  // the header's subtitle

  ThemeVisuals v = theme_visuals();
  EXPECT_EQ(v.noninteractive, (WidgetVisuals{c(62, 39, 35, 220), c(47, 27, 20, 230), {1.0f, c(102, 83, 21, 51)},
                                             {1.0f, c(245, 245, 220, 255)}, 4.0f, 0.0f}));
  EXPECT_EQ(v.inactive, (WidgetVisuals{c(62, 39, 35, 220), c(47, 27, 20, 230), {1.5f, c(123, 100, 28, 77)},
                                       {1.0f, c(245, 245, 220, 255)}, 5.0f, 0.0f}));
  EXPECT_EQ(v.hovered, (WidgetVisuals{c(212, 175, 55, 30), c(89, 72, 17, 38), {2.0f, c(169, 139, 42, 153)},
                                      {1.0f, c(212, 175, 55, 255)}, 5.0f, 1.0f}));
  EXPECT_EQ(v.active, (WidgetVisuals{c(102, 83, 21, 51), c(113, 92, 25, 64), {2.0f, c(212, 175, 55, 255)},
                                     {1.0f, c(245, 245, 220, 255)}, 5.0f, 1.0f}));
  EXPECT_EQ(v.open, (WidgetVisuals{c(101, 67, 33, 200), c(101, 67, 33, 200), {1.0f, c(140, 115, 33, 102)},
                                   {1.0f, c(212, 175, 55, 255)}, 5.0f, 0.0f}));
  EXPECT_EQ(v.selection_fill, c(123, 100, 28, 77));
  EXPECT_EQ(v.faint_bg_color, c(72, 47, 21, 100));
  EXPECT_EQ(v.extreme_bg_color, P::shadow_black);
  EXPECT_EQ(v.error_fg_color, P::dark_red);
  EXPECT_EQ(v.window_stroke, (Stroke{2.0f, c(123, 100, 28, 77)}));
  EXPECT_EQ(v.window_shadow, (Shadow{0.0f, 12.0f, 24.0f, 0.0f, c(0, 0, 0, 160)}));
  EXPECT_EQ(v.popup_shadow, (Shadow{0.0f, 8.0f, 16.0f, 0.0f, c(0, 0, 0, 180)}));
}

Color32 style_colour(engine::gui::GuiContext& gui, ImGuiCol slot) {
  return Color32::from_packed(ImGui::ColorConvertFloat4ToU32(gui.style().Colors[slot]));
}

TEST(Theme, EnteringTheMenuInstallsFontsStyleAndTextStyles) {
  GuiDriver driver;
  driver.run();
  EXPECT_NE(style_colour(driver.gui(), ImGuiCol_Text), P::beige);  // the GUI's own look before the menu
  driver.enter_menu();
  auto& gui = driver.gui();
  EXPECT_EQ(style_colour(gui, ImGuiCol_Text), P::beige);
  EXPECT_EQ(style_colour(gui, ImGuiCol_WindowBg), P::panel_fill);
  EXPECT_EQ(style_colour(gui, ImGuiCol_FrameBg), c(62, 39, 35, 220));
  EXPECT_EQ(style_colour(gui, ImGuiCol_FrameBgHovered), c(212, 175, 55, 30));
  EXPECT_EQ(style_colour(gui, ImGuiCol_ButtonActive), c(113, 92, 25, 64));
  EXPECT_EQ(style_colour(gui, ImGuiCol_PopupBg), P::wood);
  EXPECT_EQ(style_colour(gui, ImGuiCol_TextSelectedBg), c(123, 100, 28, 77));
  EXPECT_EQ(gui.style().ItemSpacing.x, 8.0f);
  EXPECT_EQ(gui.style().ItemSpacing.y, 6.0f);
  EXPECT_EQ(gui.style().FramePadding.x, 12.0f);
  EXPECT_EQ(gui.style().WindowPadding.y, 12.0f);
  EXPECT_EQ(gui.style().IndentSpacing, 20.0f);
  EXPECT_EQ(gui.style().WindowRounding, 8.0f);
  EXPECT_EQ(gui.text_styles(), theme_text_styles());
  EXPECT_EQ(gui.text_styles().size(), 7u);
  EXPECT_EQ(gui.text_style(engine::gui::TextStyle::named("Heading2")).size, 22.0f);
  EXPECT_FLOAT_EQ(ImGui::GetIO().FontDefault->FontSize, 16.0f);
  // Every size the HUD draws at is baked; large sizes keep only the Latin letters and a few symbols.
  for (float size : {11.0f, 12.0f, 13.0f, 14.0f, 16.0f, 18.0f, 20.0f, 22.0f, 24.0f, 28.0f, 32.0f}) {
    const auto baked = gui.font(engine::gui::FontId{size, engine::gui::FontFamily::Proportional});
    EXPECT_FLOAT_EQ(baked.font->FontSize, size);
    EXPECT_NE(baked.font->FindGlyphNoFallback(u'\u00f1'), nullptr) << size;  // ñ
    EXPECT_NE(baked.font->FindGlyphNoFallback(u'\u2713'), nullptr) << size;  // ✓
    EXPECT_EQ(baked.font->FindGlyphNoFallback(u'\u2192') != nullptr, size < 20.0f) << size;  // →
  }

  // Entering again rebuilds the same result: one theme font at the front of each family.
  driver.world().resource_ptr<engine::NextState<mechanics_core::state::AppState>>()->set(
      mechanics_core::state::AppState::Loading);
  driver.run();
  driver.enter_menu();
  for (auto family : {engine::gui::FontFamily::Proportional, engine::gui::FontFamily::Monospace}) {
    const auto& list = gui.font_definitions().families.at(family);
    EXPECT_EQ(list.front(), kCustomFont);
    EXPECT_EQ(std::count(list.begin(), list.end(), std::string(kCustomFont)), 1);
  }
}

// A screen with the helpers at known places.
struct HelperScreen {
  bool subtitle = true;
  bool focus_primary = false;
  void operator()(engine::ResMut<engine::gui::GuiContext> gui, engine::Res<UiAnimationState> animation) const {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 600));
    ImGui::Begin("helpers");
    ui_helpers::header(gui.get(), "Tovrin", subtitle ? std::optional<std::string_view>("Subtitle") : std::nullopt);
    ImGui::SetCursorScreenPos(ImVec2(100, 200));
    ui_helpers::button_primary(gui.get(), "Primary", ImVec2(200, 40));
    if (focus_primary) {  // keyboard focus on the primary button, as keyboard navigation would put it
      ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
      GImGui->NavDisableHighlight = false;
    }
    ImGui::SetCursorScreenPos(ImVec2(100, 300));
    ui_helpers::button_secondary(gui.get(), "Secondary", ImVec2(200, 40));
    ImGui::SetCursorScreenPos(ImVec2(0, 400));
    ui_helpers::loading_screen(gui.get(), "Waiting", animation.get());
    ImGui::SetCursorScreenPos(ImVec2(0, 500));
    ImGui::TextUnformatted("plain");
    ImGui::End();
  }
};

TEST(ThemeHelpers, TheTitleBlock) {
  GuiDriver driver;
  driver.app().add_systems(engine::Update, HelperScreen{});
  driver.enter_menu();
  auto gold_title = driver.vertices_with(P::gold);
  EXPECT_FALSE(gold_title.empty());
  EXPECT_TRUE(driver.draws(c(222, 222, 199, 204)));  // the subtitle

  GuiDriver plain;
  plain.app().add_systems(engine::Update, HelperScreen{.subtitle = false});
  plain.enter_menu();
  EXPECT_FALSE(plain.draws(c(222, 222, 199, 204)));
  EXPECT_EQ(plain.vertices_with(P::gold).size(), gold_title.size());
  // The theme's default text colour for text without a colour of its own.
  EXPECT_TRUE(plain.draws(P::beige));
}

TEST(ThemeHelpers, ThePrimaryButtonsThreeLooks) {
  const Color32 idle = c(169, 139, 42, 153), hovered = c(192, 158, 49, 204);
  GuiDriver driver;
  driver.app().add_systems(engine::Update, HelperScreen{.focus_primary = true});
  driver.pointer_at(5, 595);
  driver.enter_menu();
  EXPECT_TRUE(driver.draws(idle));
  EXPECT_FALSE(driver.draws(hovered));
  EXPECT_TRUE(driver.draws(c(140, 115, 33, 102)));  // the resting outline
  EXPECT_TRUE(driver.draws(P::beige));

  driver.key(ImGuiKey_Space);  // activated from the keyboard, the pointer elsewhere
  driver.run();
  EXPECT_TRUE(driver.draws(P::peru));
  driver.run();
  EXPECT_FALSE(driver.draws(P::peru));

  driver.pointer_at(200, 220);
  driver.run();
  EXPECT_TRUE(driver.draws(hovered));
  EXPECT_TRUE(driver.draws(P::dark_brown));  // the hovered text
  driver.press();
  driver.run();
  driver.release();
  driver.run();  // the click frame: hovered wins over the pressed look
  EXPECT_TRUE(driver.draws(hovered));
  EXPECT_FALSE(driver.draws(P::peru));
  EXPECT_TRUE(driver.draws(c(0, 0, 0, 100)));  // the text's shadow
}

// A panel somewhere on the display casts its drop shadow; one that covers the display casts none
// (it would lie under the panel and off the screen, still filled by the renderer layer by layer).
struct PanelScreen {
  ImVec2 position, size;
  void operator()(engine::ResMut<engine::gui::GuiContext>) const {
    ui_helpers::begin_panel("panel", position, size);
    ImGui::End();
  }
};

// Whether the last frame drew the shadow: black, fainter than the shadow's colour.
bool draws_shadow(GuiDriver& driver) {
  const ImDrawData& data = driver.draw_data();
  for (int i = 0; i < data.CmdListsCount; ++i) {
    for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
      const Color32 c = Color32::from_packed(v.col);
      if (c.r == 0 && c.g == 0 && c.b == 0 && c.a > 0 && c.a < panel_frame().shadow.color.a) return true;
    }
  }
  return false;
}

TEST(ThemeHelpers, OnlyAPanelThatLeavesSomeOfTheDisplayCastsAShadow) {
  struct Case {
    ImVec2 position, size;
    bool shadow;
  };
  for (const Case& c : {Case{{0, 0}, {1280, 720}, false}, Case{{-10, -10}, {1300, 740}, false},
                        Case{{100, 100}, {400, 300}, true}, Case{{0, 0}, {1280, 700}, true}}) {
    GuiDriver driver({1280.0f, 720.0f});
    driver.app().add_systems(engine::Update, PanelScreen{c.position, c.size});
    driver.enter_menu();
    EXPECT_EQ(draws_shadow(driver), c.shadow) << c.size.x << " x " << c.size.y;
  }
}

// A menu screen's panel fills the display with its fill over black, as a clear; a panel drawn
// over something fills nothing.
struct ScreenPanel {
  void operator()(engine::ResMut<engine::gui::GuiContext>) const {
    ui_helpers::begin_screen_panel("screen");
    ImGui::End();
  }
};

TEST(ThemeHelpers, AScreenPanelFillsTheDisplayWithItsColourOverBlack) {
  GuiDriver screen;
  screen.app().add_systems(engine::Update, ScreenPanel{});
  screen.enter_menu();
  EXPECT_EQ(engine::gui::display_fill(screen.draw_data()), Color32::rgb(47, 27, 20));
  EXPECT_FALSE(draws_shadow(screen));

  GuiDriver panel;
  panel.app().add_systems(engine::Update, PanelScreen{{0, 0}, {1280, 720}});
  panel.enter_menu();
  EXPECT_EQ(engine::gui::display_fill(panel.draw_data()), std::nullopt);
}

TEST(ThemeHelpers, TheSecondaryButtonOnlyChangesWhenHovered) {
  GuiDriver driver;
  driver.app().add_systems(engine::Update, HelperScreen{});
  driver.pointer_at(5, 595);
  driver.enter_menu();
  EXPECT_TRUE(driver.draws(c(125, 62, 16, 204)));
  driver.pointer_at(200, 320);
  driver.press();
  driver.run();
  EXPECT_TRUE(driver.draws(c(151, 76, 22, 255)));
  EXPECT_FALSE(driver.draws(c(125, 62, 16, 204)));
}

TEST(ThemeHelpers, TheLoadingDotsFollowTheClock) {
  GuiDriver driver;
  driver.app().add_systems(engine::Update, HelperScreen{.subtitle = false});
  driver.enter_menu();
  auto& animation = *driver.world().resource_ptr<UiAnimationState>();
  std::size_t title_vertices = 0;
  for (uint8_t dots : {0, 1, 3}) {
    animation.dot_count = dots;
    animation.timer.reset();
    driver.run();
    std::size_t gold = driver.vertices_with(P::gold).size();
    if (dots == 0) title_vertices = gold;
    EXPECT_EQ(gold, title_vertices + 4u * dots) << int{dots};  // one quad per full stop
  }
}

TEST(ThemeAnimation, DotsAdvanceOncePerCompletedStep) {
  engine::App app;
  app.add_systems(engine::Update, update_ui_animations);
  app.init_resource<UiAnimationState>();
  auto& state = *app.world().resource_ptr<UiAnimationState>();
  app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(250)));
  app.update();  // the first frame has no time step
  std::vector<int> dots;
  for (int i = 0; i < 8; ++i) {
    app.update();
    dots.push_back(state.dot_count);
  }
  EXPECT_EQ(dots, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 0}));
  EXPECT_EQ(state.frame_count, 9u);

  app.world().resource_ptr<engine::Time<engine::Virtual>>()->context_mut().max_delta = engine::Duration::from_secs(5);
  app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_millis(1100)));
  app.update();  // two completions in one step
  EXPECT_EQ(state.dot_count, 1);
}

}  // namespace
}  // namespace game::ui::themes::tovrin
