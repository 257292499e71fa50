#include "game/ui/themes/tovrin/theme.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <string>

#include "engine/log/log.hpp"

extern "C" {
extern const uint8_t tovrin_font_custom_begin[], tovrin_font_custom_end[];
extern const uint8_t tovrin_font_sans_begin[], tovrin_font_sans_end[];
extern const uint8_t tovrin_font_mono_begin[], tovrin_font_mono_end[];
}

namespace game::ui::themes::tovrin {
namespace {

using engine::gui::FontFamily;
using engine::gui::FontId;
using engine::gui::TextStyle;
using P = ThemePalette;

inline constexpr engine::log::Logger logger{"game::ui::themes::tovrin"};

std::span<const uint8_t> bytes(const uint8_t* begin, const uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

// Sizes the helpers and the HUD draw at besides the text styles': titles 32, waiting dots 24,
// buttons and item initials 18, cooldown seconds 20, item names 14, bar values and key labels 12,
// badges 11.
constexpr float kHelperSizes[] = {32.0f, 24.0f, 20.0f, 18.0f, 14.0f, 12.0f, 11.0f};

constexpr FontId proportional(float size) { return FontId{size, FontFamily::Proportional}; }

}  // namespace

PanelFrame panel_frame() {
  return PanelFrame{P::panel_fill, Stroke{2.0f, P::gold.linear_multiply(0.3f)}, 8.0f, 16.0f, 0.0f,
                    Shadow{0.0f, 8.0f, 8.0f, 0.0f, Color32::rgba_premultiplied(0, 0, 0, 120)}};
}

ThemeVisuals theme_visuals() {
  ThemeVisuals v;
  v.noninteractive = {P::panel_light, P::panel_fill, {1.0f, P::gold.linear_multiply(0.2f)}, {1.0f, P::beige}, 4.0f, 0.0f};
  v.inactive = {P::panel_light, P::panel_fill, {1.5f, P::gold.linear_multiply(0.3f)}, {1.0f, P::beige}, 5.0f, 0.0f};
  v.hovered = {Color32::rgba_premultiplied(212, 175, 55, 30), P::gold.linear_multiply(0.15f),
               {2.0f, P::gold.linear_multiply(0.6f)}, {1.0f, P::gold}, 5.0f, 1.0f};
  v.active = {P::gold.linear_multiply(0.2f), P::gold.linear_multiply(0.25f), {2.0f, P::gold}, {1.0f, P::beige}, 5.0f, 1.0f};
  v.open = {P::wood, P::wood, {1.0f, P::gold.linear_multiply(0.4f)}, {1.0f, P::gold}, 5.0f, 0.0f};
  v.override_text_color = P::beige;
  v.selection_fill = P::gold.linear_multiply(0.3f);
  v.selection_stroke = {1.0f, P::gold};
  v.hyperlink_color = P::gold;
  v.faint_bg_color = Color32::rgba_premultiplied(72, 47, 21, 100);
  v.extreme_bg_color = P::shadow_black;
  v.code_bg_color = P::shadow_black;
  v.warn_fg_color = P::gold;
  v.error_fg_color = P::dark_red;
  v.window_corner_radius = 8.0f;
  v.window_shadow = {0.0f, 12.0f, 24.0f, 0.0f, Color32::rgba_premultiplied(0, 0, 0, 160)};
  v.window_fill = P::panel_fill;
  v.window_stroke = {2.0f, P::gold.linear_multiply(0.3f)};
  v.panel_fill = P::shadow_black;
  v.popup_shadow = {0.0f, 8.0f, 16.0f, 0.0f, Color32::rgba_premultiplied(0, 0, 0, 180)};
  return v;
}

engine::gui::FontDefinitions default_font_definitions() {
  engine::gui::FontDefinitions defs;
  defs.font_data["gui-sans"] = {bytes(tovrin_font_sans_begin, tovrin_font_sans_end), nullptr, 1.0f, 0.0f};
  defs.font_data["gui-mono"] = {bytes(tovrin_font_mono_begin, tovrin_font_mono_end), nullptr, 1.0f, 0.0f};
  defs.families[FontFamily::Proportional] = {"gui-sans"};
  defs.families[FontFamily::Monospace] = {"gui-mono", "gui-sans"};
  return defs;
}

engine::gui::TextStyles theme_text_styles() {
  return {{TextStyle::heading(), proportional(28.0f)},
          {TextStyle::named("Heading2"), proportional(22.0f)},
          {TextStyle::named("Context"), proportional(20.0f)},
          {TextStyle::body(), proportional(16.0f)},
          {TextStyle::monospace(), FontId{14.0f, FontFamily::Monospace}},
          {TextStyle::button(), proportional(16.0f)},
          {TextStyle::small(), proportional(13.0f)}};
}

void setup_theme(engine::ResMut<engine::gui::GuiContext> gui_ref) {
  engine::gui::GuiContext& gui = gui_ref.get_mut();

  // 1. Fonts: the theme's font first in both families, the GUI's own fonts behind it.
  engine::gui::FontDefinitions fonts = gui.default_font_definitions();
  fonts.font_data[std::string(kCustomFont)] = {bytes(tovrin_font_custom_begin, tovrin_font_custom_end), nullptr, 1.0f,
                                               0.0f};
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace}) {
    auto& list = fonts.families[family];
    list.insert(list.begin(), std::string(kCustomFont));
  }
  fonts.extra_sizes.assign(std::begin(kHelperSizes), std::end(kHelperSizes));
  gui.set_fonts(std::move(fonts));
  gui.set_text_styles(theme_text_styles());

  // 2-5. The style: a copy with the theme's fields changed.
  const ThemeVisuals v = theme_visuals();
  ImGuiStyle style = gui.style();
  auto set = [&](ImGuiCol slot, Color32 c) { style.Colors[slot] = c.to_vec4(); };
  set(ImGuiCol_Text, v.override_text_color);
  set(ImGuiCol_WindowBg, v.window_fill);
  set(ImGuiCol_ChildBg, Color32{});
  set(ImGuiCol_PopupBg, v.open.bg_fill);
  set(ImGuiCol_Border, v.window_stroke.color);
  set(ImGuiCol_BorderShadow, Color32{});
  set(ImGuiCol_FrameBg, v.inactive.bg_fill);
  set(ImGuiCol_FrameBgHovered, v.hovered.bg_fill);
  set(ImGuiCol_FrameBgActive, v.active.bg_fill);
  set(ImGuiCol_Button, v.inactive.weak_bg_fill);
  set(ImGuiCol_ButtonHovered, v.hovered.weak_bg_fill);
  set(ImGuiCol_ButtonActive, v.active.weak_bg_fill);
  set(ImGuiCol_Header, v.selection_fill);
  set(ImGuiCol_HeaderHovered, v.hovered.weak_bg_fill);
  set(ImGuiCol_HeaderActive, v.active.weak_bg_fill);
  set(ImGuiCol_TextSelectedBg, v.selection_fill);
  set(ImGuiCol_CheckMark, v.hovered.fg_stroke.color);
  set(ImGuiCol_SliderGrab, v.inactive.bg_stroke.color);
  set(ImGuiCol_SliderGrabActive, v.active.bg_stroke.color);
  set(ImGuiCol_Separator, v.noninteractive.bg_stroke.color);
  set(ImGuiCol_SeparatorHovered, v.hovered.bg_stroke.color);
  set(ImGuiCol_SeparatorActive, v.active.bg_stroke.color);
  set(ImGuiCol_ScrollbarBg, v.extreme_bg_color);
  set(ImGuiCol_ScrollbarGrab, v.inactive.bg_fill);
  set(ImGuiCol_ScrollbarGrabHovered, v.hovered.bg_stroke.color);
  set(ImGuiCol_ScrollbarGrabActive, v.active.bg_stroke.color);
  set(ImGuiCol_TitleBg, v.window_fill);
  set(ImGuiCol_TitleBgActive, v.open.bg_fill);
  set(ImGuiCol_TitleBgCollapsed, v.window_fill);
  set(ImGuiCol_MenuBarBg, v.panel_fill);
  set(ImGuiCol_NavHighlight, v.selection_stroke.color);
  set(ImGuiCol_PlotLines, v.hyperlink_color);
  set(ImGuiCol_PlotHistogram, v.warn_fg_color);
  style.WindowRounding = v.window_corner_radius;
  style.WindowBorderSize = v.window_stroke.width;
  style.ChildRounding = v.window_corner_radius;
  style.PopupRounding = v.open.corner_radius;
  style.PopupBorderSize = v.open.bg_stroke.width;
  style.FrameRounding = v.inactive.corner_radius;
  style.FrameBorderSize = v.inactive.bg_stroke.width;
  style.GrabRounding = v.inactive.corner_radius;
  style.ScrollbarRounding = v.inactive.corner_radius;
  style.ItemSpacing = ImVec2(8.0f, 6.0f);
  style.FramePadding = ImVec2(12.0f, 8.0f);
  style.WindowPadding = ImVec2(12.0f, 12.0f);
  style.IndentSpacing = 20.0f;

  // 7. Install.
  gui.style() = style;
  logger.debug("Installed the Tovrin theme");
}

void update_ui_animations(engine::Res<engine::Time<>> time, engine::ResMut<UiAnimationState> state_ref) {
  UiAnimationState& state = state_ref.get_mut();
  state.timer.tick(time->delta());
  state.frame_count += 1;
  if (state.timer.just_finished()) state.dot_count = static_cast<uint8_t>((state.dot_count + 1) % 4);
}

namespace ui_helpers {
namespace {

// Centres the next item of the given width in the region left on the current line.
void centre_next(float width) {
  float available = ImGui::GetContentRegionAvail().x;
  if (available > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
}

// A label centred in the available width; a text wider than that is wrapped at spaces, each line
// centred.
void centred_label(const engine::gui::GuiContext& gui, std::string_view text, float size, Color32 colour) {
  const auto font = proportional(size);
  for (const std::string& line : engine::gui::wrap_lines(gui, text, font, ImGui::GetContentRegionAvail().x)) {
    centre_next(engine::gui::text_size(gui, line, font).x);
    engine::gui::label(gui, line, font, colour);
  }
}

std::string id_of(std::string_view text) { return "##" + std::string(text); }

// A colour as the current scope shows it: faded inside a disabled scope.
Color32 faded(Color32 colour) {
  float alpha = ImGui::GetStyle().Alpha;
  return alpha >= 1.0f ? colour : colour.gamma_multiply(alpha);
}

// The shadow's eight layers stacked: its colour where all of them lie.
Color32 stacked_shadow(const Shadow& shadow) {
  constexpr int kLayers = 8;
  const Color32 layer = shadow.color.gamma_multiply(1.0f / kLayers);
  const float a = static_cast<float>(layer.a) / 255.0f;
  if (a <= 0.0f) return Color32::rgba_premultiplied(0, 0, 0, 0);
  const float stacked = (1.0f - std::pow(1.0f - a, static_cast<float>(kLayers))) / a;
  const auto scaled = [&](uint8_t channel) {
    return static_cast<uint8_t>(std::min(255.0f, std::round(static_cast<float>(channel) * stacked)));
  };
  return Color32::rgba_premultiplied(scaled(layer.r), scaled(layer.g), scaled(layer.b), scaled(layer.a));
}

// `top` over `bottom`, both premultiplied: one colour that looks like the two drawn in turn.
Color32 over(Color32 top, Color32 bottom) {
  const float keep = 1.0f - static_cast<float>(top.a) / 255.0f;
  const auto add = [&](uint8_t t, uint8_t b) {
    return static_cast<uint8_t>(std::min(255.0f, std::round(static_cast<float>(t) + static_cast<float>(b) * keep)));
  };
  return Color32::rgba_premultiplied(add(top.r, bottom.r), add(top.g, bottom.g), add(top.b, bottom.b), add(top.a, bottom.a));
}

// The whole pixel at or beyond `points` (upwards or downwards) at `per_point` pixels a point;
// nothing for a place too far out to count in pixels.
std::optional<int> whole_pixel(float points, float per_point, bool up) {
  const float pixels = points * per_point;
  if (!std::isfinite(pixels) || std::abs(pixels) > 1e6f) return std::nullopt;
  return static_cast<int>(up ? std::ceil(pixels) : std::floor(pixels));
}

// The pixels the renderer draws for a clip rectangle from `min` to `max` (points) along one axis:
// it cuts the rectangle to glScissor's whole pixels, its start and size (rows counted from the
// bottom of a framebuffer `height` pixels high), each rounded towards zero.
struct PixelSpan {
  int first = 0, end = 0;
};
PixelSpan scissor_columns(float min, float max, float per_point) {
  const float lo = min * per_point, hi = max * per_point;
  if (!(hi > lo)) return {};
  const int first = static_cast<int>(lo);
  return {first, first + static_cast<int>(hi - lo)};
}
PixelSpan scissor_rows(float min, float max, float per_point, int height) {
  const float lo = min * per_point, hi = max * per_point;
  if (!(hi > lo)) return {};
  const int from_bottom = static_cast<int>(static_cast<float>(height) - hi);
  return {height - from_bottom - static_cast<int>(hi - lo), height - from_bottom};
}

// The eight layers of the panel frame's drop shadow under a rectangle, each an eighth of the
// shadow's alpha, widening by an eighth of the blur.
void paint_shadow_layers(ImDrawList* painter, const PanelFrame& frame, ImVec2 position, ImVec2 size) {
  const Shadow& shadow = frame.shadow;
  const ImVec2 min(position.x + shadow.offset_x, position.y + shadow.offset_y);
  const ImVec2 max(min.x + size.x, min.y + size.y);
  constexpr int kLayers = 8;
  const Color32 layer = shadow.color.gamma_multiply(1.0f / kLayers);
  for (int i = kLayers; i >= 1; --i) {
    const float grow = shadow.spread + shadow.blur * static_cast<float>(i) / kLayers;
    painter->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow), layer.packed(),
                           frame.corner_radius + grow);
  }
}

// What lies under a panel's window: its shadow's eight layers and, for a panel over the whole
// display (the lowest window there is), its fill too, with whatever was drawn before (the menu's
// background) showing through. Along the edges, where the layers begin, widen and round, they are
// drawn as they are; inside, where each of them lies whole, the one colour they stack to is drawn
// instead: a single pass over most of the panel rather than eight or nine, and the same picture.
void paint_under_panel(ImDrawList* painter, const PanelFrame& frame, ImVec2 position, ImVec2 size, bool with_fill) {
  const Shadow& shadow = frame.shadow;
  const float radius = frame.corner_radius;
  const ImVec2 end(position.x + size.x, position.y + size.y);
  // The window's rectangle, in whole pixels as the GUI places windows.
  const ImVec2 window_min = ImFloor(position), window_size = ImFloor(size);
  const ImVec2 window_max(window_min.x + window_size.x, window_min.y + window_size.y);
  // The smallest layer grows by this much; a layer or the fill is whole a corner radius (and a
  // pixel of smoothed edge) inside its rectangle.
  const float grow = shadow.spread + shadow.blur / 8.0f;
  const float layer_inset = radius + grow + 1.0f, fill_inset = radius + 1.0f;
  const auto as_drawn = [&] {
    paint_shadow_layers(painter, frame, position, size);
    if (with_fill) painter->AddRectFilled(window_min, window_max, frame.fill.packed(), radius);
  };
  // The parts meet on whole pixels and together cover the pixels the current clip rectangle
  // covers, as the renderer cuts each of them: a part's edge inside a pixel would draw that row
  // twice or not at all. Where that cannot be had, everything is drawn as it is.
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 per_point = io.DisplayFramebufferScale;
  const int height = static_cast<int>(io.DisplaySize.y * per_point.y);
  const PixelSpan columns = scissor_columns(painter->GetClipRectMin().x, painter->GetClipRectMax().x, per_point.x);
  const PixelSpan rows = scissor_rows(painter->GetClipRectMin().y, painter->GetClipRectMax().y, per_point.y, height);
  const auto x0 = whole_pixel(std::max(position.x + shadow.offset_x - grow + layer_inset, window_min.x + fill_inset),
                              per_point.x, true);
  const auto y0 = whole_pixel(std::max(position.y + shadow.offset_y - grow + layer_inset, window_min.y + fill_inset),
                              per_point.y, true);
  const auto x1 = whole_pixel(std::min(end.x + shadow.offset_x + grow - layer_inset, window_max.x - fill_inset),
                              per_point.x, false);
  const auto y1 = whole_pixel(std::min(end.y + shadow.offset_y + grow - layer_inset, window_max.y - fill_inset),
                              per_point.y, false);
  if (!x0 || !y0 || !x1 || !y1 || !(per_point.x > 0.0f) || !(per_point.y > 0.0f) || *x1 <= *x0 || *y1 <= *y0 ||
      columns.end <= columns.first || rows.end <= rows.first) {
    as_drawn();
    return;
  }
  // The inside's edges, kept within the clip rectangle's pixels.
  const int px0 = std::clamp(*x0, columns.first, columns.end), px1 = std::clamp(*x1, columns.first, columns.end);
  const int py0 = std::clamp(*y0, rows.first, rows.end), py1 = std::clamp(*y1, rows.first, rows.end);
  // Each part's clip rectangle lies a quarter of a pixel or more inside or beyond its edges, so
  // that the renderer's rounding of it (towards zero, the start and the size) gives exactly those
  // pixels.
  const auto part = [&](int first_column, int end_column, int first_row, int end_row) {
    if (end_column <= first_column || end_row <= first_row) return;
    painter->PushClipRect(ImVec2((static_cast<float>(first_column) + 0.25f) / per_point.x,
                                 (static_cast<float>(first_row) - 0.75f) / per_point.y),
                          ImVec2((static_cast<float>(end_column) + 0.75f) / per_point.x,
                                 (static_cast<float>(end_row) - 0.25f) / per_point.y),
                          false);
    as_drawn();
    painter->PopClipRect();
  };
  part(columns.first, columns.end, rows.first, py0);  // above
  part(columns.first, columns.end, py1, rows.end);    // below
  part(columns.first, px0, py0, py1);                 // left
  part(px1, columns.end, py0, py1);                   // right
  const Color32 inside = with_fill ? over(frame.fill, stacked_shadow(shadow)) : stacked_shadow(shadow);
  // The inside covers the pixels whose centres it holds: those of its whole pixels.
  painter->AddRectFilled(ImVec2(static_cast<float>(px0) / per_point.x, static_cast<float>(py0) / per_point.y),
                         ImVec2(static_cast<float>(px1) / per_point.x, static_cast<float>(py1) / per_point.y),
                         inside.packed());
}

}  // namespace

void header(const engine::gui::GuiContext& gui, std::string_view title, std::optional<std::string_view> subtitle) {
  ImGui::BeginGroup();
  centred_label(gui, title, 32.0f, P::gold);
  if (subtitle) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    centred_label(gui, *subtitle, 16.0f, P::beige.linear_multiply(0.8f));
  }
  ImGui::EndGroup();
}

engine::gui::Response button_primary(const engine::gui::GuiContext& gui, std::string_view text, ImVec2 size) {
  engine::gui::Response response = engine::gui::allocate_clickable(id_of(text).c_str(), size);
  if (!response.visible) return response;
  Color32 fill = response.hovered   ? Color32::rgba_premultiplied(192, 158, 49, 204)
                 : response.clicked ? P::peru
                                    : Color32::rgba_premultiplied(169, 139, 42, 153);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(response.min, response.max, faded(fill).packed(), 5.0f);
  Stroke outline = response.hovered ? Stroke{2.5f, P::gold} : Stroke{2.0f, Color32::rgba_premultiplied(140, 115, 33, 102)};
  painter->AddRect(response.min, response.max, faded(outline.color).packed(), 5.0f, 0, outline.width);
  ImVec2 centre = response.center();
  engine::gui::paint_text_centered(gui, painter, ImVec2(centre.x + 1.0f, centre.y + 1.0f), text, proportional(18.0f),
                                   faded(Color32::rgba_premultiplied(0, 0, 0, 100)));
  engine::gui::paint_text_centered(gui, painter, centre, text, proportional(18.0f),
                                   faded(response.hovered ? P::dark_brown : P::beige));
  return response;
}

engine::gui::Response button_secondary(const engine::gui::GuiContext& gui, std::string_view text, ImVec2 size) {
  engine::gui::Response response = engine::gui::allocate_clickable(id_of(text).c_str(), size);
  if (!response.visible) return response;
  Color32 fill = response.hovered ? Color32::rgba_premultiplied(151, 76, 22, 255)
                                  : Color32::rgba_premultiplied(125, 62, 16, 204);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(response.min, response.max, faded(fill).packed(), 5.0f);
  painter->AddRect(response.min, response.max, faded(Color32::rgba_premultiplied(123, 100, 28, 77)).packed(), 5.0f, 0,
                   1.5f);
  engine::gui::paint_text_centered(gui, painter, response.center(), text, proportional(16.0f), faded(P::beige));
  return response;
}

void loading_screen(const engine::gui::GuiContext& gui, std::string_view text, const UiAnimationState& animation) {
  ImGui::BeginGroup();
  centred_label(gui, text, 20.0f, P::beige);
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  static constexpr std::string_view kDots[] = {"", ".", "..", "..."};
  centred_label(gui, kDots[animation.dot_count % 4], 24.0f, P::gold);
  ImGui::EndGroup();
}

bool begin_panel(const char* id, ImVec2 position, ImVec2 size) {
  PanelFrame frame = panel_frame();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const bool covers_display =
      position.x <= 0.0f && position.y <= 0.0f && position.x + size.x >= display.x && position.y + size.y >= display.y;
  paint_under_panel(ImGui::GetBackgroundDrawList(), frame, position, size, covers_display);
  ImGui::SetNextWindowPos(position);
  ImGui::SetNextWindowSize(size);
  // A panel over the whole display has its fill painted under it already.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, covers_display ? ImVec4(0.0f, 0.0f, 0.0f, 0.0f) : frame.fill.to_vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, frame.outline.color.to_vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.corner_radius);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.outline.width);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.inner_margin, frame.inner_margin));
  bool open = ImGui::Begin(id, nullptr,
                           ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                               ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return open;
}

FramedBox::FramedBox(const char* id, float width, float min_height)
    : id_(id), min_(ImGui::GetCursorScreenPos()), width_(width), min_height_(min_height) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  splitter_.Split(window->DrawList, 2);
  splitter_.SetCurrentChannel(window->DrawList, 1);
  work_max_x_ = window->WorkRect.Max.x;
  content_max_x_ = window->ContentRegionRect.Max.x;
  float margin = panel_frame().inner_margin;
  window->WorkRect.Max.x = window->ContentRegionRect.Max.x = min_.x + width - margin;
  ImGui::SetCursorScreenPos(ImVec2(min_.x + margin, min_.y + margin));
  ImGui::BeginGroup();
}

void FramedBox::end() {
  ImGui::EndGroup();
  PanelFrame frame = panel_frame();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->WorkRect.Max.x = work_max_x_;
  window->ContentRegionRect.Max.x = content_max_x_;
  float height = std::max(min_height_, ImGui::GetItemRectMax().y + frame.inner_margin - min_.y);
  ImVec2 max(min_.x + width_, min_.y + height);

  splitter_.SetCurrentChannel(window->DrawList, 0);
  paint_under_panel(window->DrawList, frame, min_, ImVec2(width_, height), false);
  window->DrawList->AddRectFilled(min_, max, frame.fill.packed(), frame.corner_radius);
  // The outline inside the box's edge.
  float inset = frame.outline.width * 0.5f;
  window->DrawList->AddRect(ImVec2(min_.x + inset, min_.y + inset), ImVec2(max.x - inset, max.y - inset),
                            frame.outline.color.packed(), frame.corner_radius, 0, frame.outline.width);
  splitter_.Merge(window->DrawList);

  ImGui::SetCursorScreenPos(min_);
  ImGui::Dummy(ImVec2(width_, height));
  engine::gui::name_last_item(id_);
}

}  // namespace ui_helpers

}  // namespace game::ui::themes::tovrin
