#include "engine/perf_ui/perf_ui.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/diagnostics/frame_time.hpp"
#include <fmt/format.h>

namespace engine::perf_ui {
namespace {

gui::Color32 to_color32(const render::Color& color) {
  auto bytes = color.to_srgba_bytes();
  const unsigned a = bytes[3];
  auto pre = [a](uint8_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  return gui::Color32::rgba_premultiplied(pre(bytes[0]), pre(bytes[1]), pre(bytes[2]), bytes[3]);
}

render::Color mix_linear(const render::Color& a, const render::Color& b, float t) {
  auto lin = [](float s) { return render::linear_from_srgb(s); };
  const render::Color x = a.to_srgba(), y = b.to_srgba();
  auto blend = [&](float p, float q) { return render::srgb_from_linear(lin(p) + (lin(q) - lin(p)) * t); };
  return render::Color::srgba(blend(x.red, y.red), blend(x.green, y.green), blend(x.blue, y.blue),
                              x.alpha + (y.alpha - x.alpha) * t);
}

std::atomic<int32_t> g_next_sort_key{0};

}  // namespace

int32_t next_sort_key() { return g_next_sort_key.fetch_add(1); }

std::optional<render::Color> ColorGradient::at(double value) const {
  if (stops.empty()) return std::nullopt;
  if (std::isnan(value) || value <= stops.front().first) return stops.front().second;
  if (value >= stops.back().first) return stops.back().second;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const auto& [to, high] = stops[i];
    if (value > to) continue;
    const auto& [from, low] = stops[i - 1];
    const float t = to > from ? static_cast<float>((value - from) / (to - from)) : 1.0f;
    return mix_linear(low, high, t);
  }
  return stops.back().second;
}

std::string format_fixed(double value, uint8_t precision, std::string_view units) {
  const int digits = std::min<int>(precision, 9);
  std::string text = fmt::format("{:.{}f}", value, digits);
  if (!units.empty()) text += fmt::format(" {}", units);
  return text;
}

std::optional<double> PerfUiEntryFps::value(World& world) const {
  const auto* diagnostics = world.get_resource<diagnostics::FrameTimeDiagnostics>();
  return diagnostics ? diagnostics->fps() : std::nullopt;
}

std::string PerfUiEntryFps::format(double value) const { return format_fixed(value, precision); }

std::optional<double> PerfUiEntryFrameTime::value(World& world) const {
  const auto* diagnostics = world.get_resource<diagnostics::FrameTimeDiagnostics>();
  return diagnostics ? diagnostics->frame_time_ms() : std::nullopt;
}

std::string PerfUiEntryFrameTime::format(double value) const {
  return format_fixed(value, precision, display_units ? "ms" : "");
}

void ensure_rows(Commands commands, Query<Entity, With<PerfUiRoot>, Without<PerfUiRows>> roots) {
  for (Entity root : roots) commands.entity(root).insert(PerfUiRows{});
}

void draw_perf_ui(Res<gui::GuiContext> gui_ref, Query<const PerfUiRoot&, const PerfUiRows&> overlays) {
  const gui::GuiContext& gui = gui_ref.get();
  if (!gui.in_frame()) return;
  gui.make_current();
  ImDrawList* painter = ImGui::GetBackgroundDrawList();
  for (auto [root, rows] : overlays) {
    if (rows.rows.empty()) continue;
    const gui::FontId label_font{root.label_size, gui::FontFamily::Proportional};
    const gui::FontId value_font{root.value_size, gui::FontFamily::Monospace};
    float label_width = 0.0f;
    for (const auto& [key, row] : rows.rows) label_width = std::max(label_width, gui::text_size(gui, row.label, label_font).x);
    constexpr float kPad = 6.0f, kGap = 12.0f;
    const float line = std::max(root.label_size, root.value_size) + 4.0f;
    const ImVec2 min = root.position;
    const ImVec2 max(min.x + kPad * 2 + label_width + kGap + root.value_width,
                     min.y + kPad * 2 + line * static_cast<float>(rows.rows.size()));
    painter->AddRectFilled(min, max, root.background.packed(), 4.0f);
    float y = min.y + kPad;
    for (const auto& [key, row] : rows.rows) {
      const float value_right = max.x - kPad;
      if (row.highlight) {
        painter->AddRectFilled(ImVec2(value_right - root.value_width - 2.0f, y), ImVec2(value_right + 2.0f, y + line),
                               root.highlight_background.packed(), 2.0f);
      }
      auto [lfont, lsize] = gui.font(label_font);
      painter->AddText(lfont, lsize, ImVec2(min.x + kPad, y + (line - root.label_size) * 0.5f), root.label_color.packed(),
                       row.label.c_str());
      // A highlighted value is written in the default colour over its box, so it reads at once.
      const gui::Color32 colour =
          row.highlight ? root.default_value_color : row.color ? to_color32(*row.color) : root.default_value_color;
      const float width = gui::text_size(gui, row.text, value_font).x;
      auto [vfont, vsize] = gui.font(value_font);
      painter->AddText(vfont, vsize, ImVec2(value_right - width, y + (line - root.value_size) * 0.5f), colour.packed(),
                       row.text.c_str());
      y += line;
    }
  }
}

void PerfUiPlugin::build(App& app) {
  app.add_systems(PostUpdate, ensure_rows);
  app.add_systems(PostUpdate, system(draw_perf_ui).after(ensure_rows).run_if(gui::gui_frame_open));
  add_simple_entry<PerfUiEntryFps>(app);
  add_simple_entry<PerfUiEntryFrameTime>(app);
}

}  // namespace engine::perf_ui
