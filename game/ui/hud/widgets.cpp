/*
 * Wraps Dear ImGui calls into the pieces a HUD widget is put together from. An area or tooltip is
 * a begin/end pair with the caller's content submitted in between, and its styling is pushed and
 * popped around those calls, so pushes and pops must stay balanced. The paint functions add shapes
 * to the draw list they are given and leave the layout cursor alone, while the spacing and label
 * helpers move it. Nothing is kept here from frame to frame; window state lives in ImGui.
 */
#include "game/ui/hud/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

namespace game::ui::hud {
namespace {

// The drop shadow under a window: layers that widen and fade, on the background painter.
void paint_shadow(const Shadow& shadow, float radius, ImVec2 position, ImVec2 size) {
  ImDrawList* painter = ImGui::GetBackgroundDrawList();
  ImVec2 min(position.x + shadow.offset_x, position.y + shadow.offset_y);
  ImVec2 max(min.x + size.x, min.y + size.y);
  constexpr int kLayers = 6;
  // Each layer carries a sixth of the shadow's strength. Close to the window all six overlap, at
  // the outer rim just one is left, and that makes the fade.
  const Color32 layer = shadow.color.gamma_multiply(1.0f / kLayers);
  // Widest layer first: with spread 0 and blur 12 the rectangles grow by 12, 10, 8, 6, 4 and 2
  // points.
  for (int i = kLayers; i >= 1; --i) {
    float grow = shadow.spread + shadow.blur * static_cast<float>(i) / kLayers;
    painter->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow), layer.packed(),
                           radius + grow);
  }
}

}  // namespace

void begin_area(const char* id, ImVec2 position, ImVec2 pivot, const std::optional<FrameStyle>& frame, AreaOptions options) {
  ImGui::SetNextWindowPos(position, ImGuiCond_Always, pivot);
  if (options.content) ImGui::SetNextWindowContentSize(*options.content);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (!options.interactable) flags |= ImGuiWindowFlags_NoInputs;
  // Without a frame a default style is still pushed, so that the fixed pop counts below fit both
  // cases.
  const FrameStyle none{};
  const FrameStyle& f = frame ? *frame : none;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, f.fill.to_vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, f.outline.color.to_vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, f.outline.width);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, f.corner_radius);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(f.inner_margin, f.inner_margin));
  // ImGui's default minimum window size would pad out areas smaller than it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGui::Begin(id, nullptr, flags);
  // Begin has already read these values for this window. Popping them now keeps them away from the
  // content and from windows opened inside it.
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
  if (options.constrain) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // On a 1920 wide screen a 300 wide window at x = 1700 moves to 1620. The outer max wins for a
    // window larger than the screen, which then keeps its top-left corner visible.
    ImVec2 kept(std::max(0.0f, std::min(pos.x, display.x - size.x)), std::max(0.0f, std::min(pos.y, display.y - size.y)));
    if (kept.x != pos.x || kept.y != pos.y) ImGui::SetWindowPos(kept);
  }
  // Position and size are asked for again because the step above may have moved the window.
  if (frame && frame->shadow) paint_shadow(*frame->shadow, frame->corner_radius, ImGui::GetWindowPos(), ImGui::GetWindowSize());
}

void end_area() { ImGui::End(); }

// The two colours and the padding stay pushed until end_tooltip, so the content between must leave
// both style stacks as it found them.
void begin_tooltip() {
  ImGui::PushStyleColor(ImGuiCol_PopupBg, themes::tovrin::ThemePalette::shadow_black.to_vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, themes::tovrin::ThemePalette::gold.linear_multiply(0.5f).to_vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 8.0f));
  ImGui::BeginTooltip();
}

void end_tooltip() {
  ImGui::EndTooltip();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
}

void space_below(float height) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + height);
}

// The second argument of SameLine replaces the style's gap, hence the sum: a spacing of 8 and an
// extra of 4 give 12. A negative sum makes ImGui use its default gap.
void next_in_row(float extra) { ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + extra); }

void paint_inside_outline(ImDrawList* painter, ImVec2 min, ImVec2 max, float radius, float width, Color32 colour) {
  // A stroke is centred on its path, so the path moves in by half the width: at width 4 and radius
  // 10 it runs 2 inside with radius 8.
  const float inset = width * 0.5f;
  painter->AddRect(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset), colour.packed(),
                   std::max(0.0f, radius - inset), 0, width);
}

void paint_pie(ImDrawList* painter, ImVec2 centre, float radius, float start, float sweep, Color32 colour) {
  // Written as a negation so that NaN is turned away too.
  if (!(sweep > 0.0f)) return;
  constexpr float kStep = std::numbers::pi_v<float> / 32.0f;
  // A quarter circle gives 16 segments and, with the centre, 18 points.
  const int n = std::max(1, static_cast<int>(std::ceil(sweep / kStep)));
  std::vector<ImVec2> points;
  points.reserve(static_cast<std::size_t>(n) + 2);
  points.push_back(centre);
  for (int i = 0; i <= n; ++i) {
    const float angle = start + static_cast<float>(i) * sweep / static_cast<float>(n);
    points.emplace_back(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
  }
  painter->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), colour.packed());
}

void paint_text_right_bottom(const engine::gui::GuiContext& gui, ImDrawList* painter, ImVec2 corner, std::string_view text,
                             float size, Color32 colour) {
  auto [face, px] = gui.font(font(size));
  const ImVec2 extent = engine::gui::text_size(gui, text, font(size));
  // The end pointer is required, as a string_view need not end in a null character.
  painter->AddText(face, px, ImVec2(corner.x - extent.x, corner.y - extent.y), colour.packed(), text.data(),
                   text.data() + text.size());
}

void wrapped_label(const engine::gui::GuiContext& gui, std::string_view text, float size, Color32 colour, float width) {
  for (const std::string& line : engine::gui::wrap_lines(gui, text, font(size), width)) {
    engine::gui::label(gui, line, font(size), colour);
  }
}

BarColours bar_colours(Color32 c) {
  return {c.linear_multiply(0.3f), c.linear_multiply(0.8f), c.linear_multiply(1.2f).gamma_multiply(0.3f)};
}

std::string spell_text_key(std::string_view name) {
  std::string key = "spell-";
  for (char ch : name) {
    // tolower is undefined for negative values, hence the unsigned cast. "Fire Ball" becomes
    // "spell-fire-ball"; punctuation is kept.
    key += ch == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return key;
}

std::string one_decimal(float value) { return fmt::format("{:.1f}", value); }

}  // namespace game::ui::hud
