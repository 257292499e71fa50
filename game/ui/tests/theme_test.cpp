// The theme: its colours and derived values, the style it installs, the title, the three button
// states and the loading dots in the draw data, and the animation clock.

#include "game/ui/themes/tovrin/theme.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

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

// A panel at a place on the display, with a framed box in it if asked.
struct PanelScreen {
  ImVec2 position, size;
  std::optional<ImVec2> box;
  void operator()(engine::ResMut<engine::gui::GuiContext>) const {
    ui_helpers::begin_panel("panel", position, size);
    if (box) {
      ImGui::SetCursorScreenPos(*box);
      ui_helpers::FramedBox framed("box", 300.0f, 120.0f);
      framed.end();
    }
    ImGui::End();
  }
};

// The frame's shadow drawn as eight layers, each an eighth of its alpha and an eighth of its blur
// wider.
void paint_layers(ImDrawList* painter, const PanelFrame& frame, ImVec2 position, ImVec2 size) {
  const ImVec2 min(position.x + frame.shadow.offset_x, position.y + frame.shadow.offset_y);
  for (int i = 8; i >= 1; --i) {
    const float grow = frame.shadow.spread + frame.shadow.blur * static_cast<float>(i) / 8.0f;
    painter->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(min.x + size.x + grow, min.y + size.y + grow),
                           frame.shadow.color.gamma_multiply(1.0f / 8.0f).packed(), frame.corner_radius + grow);
  }
}

// The same panel as the plain drawing of its frame: the shadow's layers, and over them the window
// in its fill and outline; the box likewise, inside the window.
struct LayeredPanelScreen {
  ImVec2 position, size;
  std::optional<ImVec2> box;
  void operator()(engine::ResMut<engine::gui::GuiContext>) const {
    const PanelFrame frame = panel_frame();
    paint_layers(ImGui::GetBackgroundDrawList(), frame, position, size);
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill.to_vec4());
    ImGui::PushStyleColor(ImGuiCol_Border, frame.outline.color.to_vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.corner_radius);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.outline.width);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.inner_margin, frame.inner_margin));
    ImGui::Begin("panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    if (box) {
      ImDrawList* painter = ImGui::GetWindowDrawList();
      const ImVec2 max(box->x + 300.0f, box->y + 120.0f);
      paint_layers(painter, frame, *box, ImVec2(300.0f, 120.0f));
      painter->AddRectFilled(*box, max, frame.fill.packed(), frame.corner_radius);
      const float inset = frame.outline.width * 0.5f;
      painter->AddRect(ImVec2(box->x + inset, box->y + inset), ImVec2(max.x - inset, max.y - inset),
                       frame.outline.color.packed(), frame.corner_radius, 0, frame.outline.width);
    }
    ImGui::End();
  }
};

// A frame's shapes composited as the renderer draws them, in window pixels: positions times the
// pixels per point, each command cut to its clip rectangle in whole pixels as the OpenGL backend
// cuts it, blended in order (premultiplied). At a point the picture is `colour` plus the backdrop
// times `through`, and `layers` triangles covered it (the renderer's work there). Shapes only:
// the font atlas's white pixel is taken as white.
class Compositor {
 public:
  explicit Compositor(const ImDrawData& data) {
    const ImVec2 scale = data.FramebufferScale;
    const int height = static_cast<int>(data.DisplaySize.y * scale.y);
    for (int l = 0; l < data.CmdListsCount; ++l) {
      const ImDrawList& list = *data.CmdLists[l];
      for (const ImDrawCmd& command : list.CmdBuffer) {
        if (command.UserCallback) continue;
        const ImVec2 clip_min(command.ClipRect.x * scale.x, command.ClipRect.y * scale.y);
        const ImVec2 clip_max(command.ClipRect.z * scale.x, command.ClipRect.w * scale.y);
        if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) continue;
        // glScissor's rectangle, counted from the bottom, turned back into rows from the top.
        const int sx = static_cast<int>(clip_min.x), sy = static_cast<int>(static_cast<float>(height) - clip_max.y);
        const int sw = static_cast<int>(clip_max.x - clip_min.x), sh = static_cast<int>(clip_max.y - clip_min.y);
        const ImVec4 scissor(static_cast<float>(sx), static_cast<float>(height - sy - sh), static_cast<float>(sx + sw),
                             static_cast<float>(height - sy));
        for (unsigned i = 0; i + 2 < command.ElemCount; i += 3) {
          Triangle t{};
          ImVec4 extent(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
          for (int k = 0; k < 3; ++k) {
            const ImDrawVert& v = list.VtxBuffer[command.VtxOffset + list.IdxBuffer[command.IdxOffset + i + k]];
            t.p[k] = ImVec2(v.pos.x * scale.x, v.pos.y * scale.y);
            extent = ImVec4(std::min(extent.x, t.p[k].x), std::min(extent.y, t.p[k].y), std::max(extent.z, t.p[k].x),
                            std::max(extent.w, t.p[k].y));
            const Color32 c = Color32::from_packed(v.col);
            // An edge fading to alpha 0 fades to nothing (premultiplied black), as the renderer has it.
            if (c.a != 0) t.c[k] = {float(c.r), float(c.g), float(c.b), float(c.a)};
          }
          t.scissor = scissor;
          t.extent = extent;
          triangles_.push_back(t);
        }
      }
    }
  }

  struct Sample {
    std::array<float, 3> colour{};
    float through = 1.0f;
    int layers = 0;
    std::array<float, 3> over(std::array<float, 3> backdrop) const {
      return {colour[0] + backdrop[0] * through, colour[1] + backdrop[1] * through, colour[2] + backdrop[2] * through};
    }
  };

  // The pixel in column x, row y (from the top).
  Sample at(int x, int y) const {
    // Off the pixel's centre by a little, so that no point lies on an edge two triangles share.
    const float px = static_cast<float>(x) + 0.5f + 1.0f / 97.0f, py = static_cast<float>(y) + 0.5f + 1.0f / 89.0f;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    Sample out;
    for (const Triangle& t : triangles_) {
      if (fx < t.scissor.x || fy < t.scissor.y || fx >= t.scissor.z || fy >= t.scissor.w) continue;
      if (px < t.extent.x || py < t.extent.y || px > t.extent.z || py > t.extent.w) continue;
      const auto cross = [&](ImVec2 a, ImVec2 b) { return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x); };
      const float area = (t.p[1].x - t.p[0].x) * (t.p[2].y - t.p[0].y) - (t.p[1].y - t.p[0].y) * (t.p[2].x - t.p[0].x);
      if (area == 0.0f) continue;
      const float w0 = cross(t.p[1], t.p[2]) / area, w1 = cross(t.p[2], t.p[0]) / area, w2 = cross(t.p[0], t.p[1]) / area;
      if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
      std::array<float, 4> c{};
      for (int k = 0; k < 4; ++k) c[k] = w0 * t.c[0][k] + w1 * t.c[1][k] + w2 * t.c[2][k];
      const float keep = 1.0f - c[3] / 255.0f;
      for (int k = 0; k < 3; ++k) out.colour[k] = c[k] + out.colour[k] * keep;
      out.through *= keep;
      ++out.layers;
    }
    return out;
  }

 private:
  struct Triangle {
    ImVec2 p[3];
    std::array<std::array<float, 4>, 3> c{};
    ImVec4 scissor, extent;  // rows and columns drawn; the triangle's bounds
  };
  std::vector<Triangle> triangles_;
};

// Pixel rows or columns to look at: every one within 24 of an edge, every 41st elsewhere.
std::vector<int> sample_lines(int extent, std::initializer_list<float> edges) {
  std::vector<int> lines;
  for (int i = 0; i < extent; ++i) {
    const bool near_edge =
        std::any_of(edges.begin(), edges.end(), [&](float e) { return std::abs(static_cast<float>(i) - e) <= 24.0f; });
    if (near_edge || i % 41 == 20) lines.push_back(i);
  }
  return lines;
}

// A panel looks as its eight shadow layers and its fill drawn in full, with whatever lies beneath
// (the main menu's background) showing through them alike, over a dark, a bright and a brown
// backdrop, also where the GUI is scaled to the window; a panel over the whole display takes about
// one pass over it, not nine, and a framed box in it three, not ten.
TEST(ThemeHelpers, APanelLooksAsItsShadowLayersAndFillDrawnInFullOverAnyBackdrop) {
  struct Case {
    ImVec2 window;          // pixels
    float per_point;        // the GUI's scale
    ImVec2 position, size;  // points; a size of 0 is the whole display
    bool covers;
    std::optional<ImVec2> box = std::nullopt;  // a framed box in the panel, at a place between pixels
  };
  const ImVec2 whole(0.0f, 0.0f);
  for (const Case& c :
       {Case{{1280, 720}, 1.0f, {0, 0}, whole, true, ImVec2(200.5f, 300.25f)},
        Case{{1280, 720}, 1.0f, {100, 100}, {400, 300}, false}, Case{{1600, 900}, 1.25f, {0, 0}, whole, true, ImVec2(383.3f, 507.7f)},
        Case{{1600, 900}, 1.25f, {-10, -10}, {1300, 740}, true}, Case{{1600, 900}, 1.25f, {0, 0}, {1280, 700}, false},
        Case{{1366, 768}, 768.0f / 720.0f, {0, 0}, whole, true, ImVec2(383.3f, 500.9f)},
        // The box's inside ends on pixel rows that no GUI position multiplies to exactly.
        Case{{1366, 768}, 768.0f / 720.0f, {0, 0}, whole, true, ImVec2(383.3f, 497.0f)}}) {
    const ImVec2 size = c.size.x > 0.0f ? c.size : ImVec2(c.window.x / c.per_point, c.window.y / c.per_point);
    GuiDriver drawn({c.window.x, c.window.y}), layered({c.window.x, c.window.y});
    drawn.gui().set_pixels_per_point(c.per_point);
    layered.gui().set_pixels_per_point(c.per_point);
    drawn.app().add_systems(engine::Update, PanelScreen{c.position, size, c.box});
    layered.app().add_systems(engine::Update, LayeredPanelScreen{c.position, size, c.box});
    drawn.enter_menu();
    layered.enter_menu();
    const std::string panel = std::to_string(int(size.x)) + " x " + std::to_string(int(size.y)) + " points at " +
                              std::to_string(c.per_point);
    ASSERT_EQ(drawn.draw_data().FramebufferScale.y, c.per_point) << panel;
    const Compositor ours(drawn.draw_data()), plain(layered.draw_data());
    const float s = c.per_point;
    float worst = 0.0f;
    std::string where;
    long layers = 0, plain_layers = 0, points = 0;
    const ImVec2 box = c.box.value_or(ImVec2(-100.0f, -100.0f));
    for (int y : sample_lines(static_cast<int>(c.window.y),
                              {0.0f, c.window.y, c.position.y * s, (c.position.y + size.y) * s, box.y * s, (box.y + 120.0f) * s})) {
      for (int x : sample_lines(static_cast<int>(c.window.x),
                                {0.0f, c.window.x, c.position.x * s, (c.position.x + size.x) * s, box.x * s, (box.x + 300.0f) * s})) {
        const Compositor::Sample a = ours.at(x, y), b = plain.at(x, y);
        for (const std::array<float, 3>& backdrop :
             {std::array<float, 3>{0, 0, 0}, std::array<float, 3>{250, 250, 250}, std::array<float, 3>{130, 52, 4}}) {
          const auto pa = a.over(backdrop), pb = b.over(backdrop);
          for (int k = 0; k < 3; ++k) {
            if (std::abs(pa[k] - pb[k]) > worst) {
              worst = std::abs(pa[k] - pb[k]);
              where = std::to_string(x) + "," + std::to_string(y) + " over " + std::to_string(int(backdrop[0])) + ": " +
                      std::to_string(pa[k]) + " (" + std::to_string(a.layers) + " layers) against " + std::to_string(pb[k]) +
                      " (" + std::to_string(b.layers) + ")";
            }
          }
        }
        if (x % 41 == 20 && y % 41 == 20) {  // an even grid: the work per pixel
          layers += a.layers;
          plain_layers += b.layers;
          ++points;
        }
      }
    }
    EXPECT_LE(worst, 1.5f) << panel << ": at " << where;
    if (c.box) {  // inside the box: the panel's inside, the box's shadow's and its fill
      long box_layers = 0, box_points = 0;
      for (float y = c.box->y + 20.0f; y < c.box->y + 100.0f; y += 7.0f) {
        for (float x = c.box->x + 20.0f; x < c.box->x + 280.0f; x += 13.0f) {
          box_layers += ours.at(static_cast<int>(x * s), static_cast<int>(y * s)).layers;
          ++box_points;
        }
      }
      EXPECT_LE(static_cast<double>(box_layers) / static_cast<double>(box_points), 3.0) << panel << ", in the box";
    }
    const double passes = static_cast<double>(layers) / static_cast<double>(points);
    const double plain_passes = static_cast<double>(plain_layers) / static_cast<double>(points);
    if (c.covers) {
      EXPECT_LT(passes, 3.0) << panel << " (drawn in full: " << plain_passes << ")";
    }
  }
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
