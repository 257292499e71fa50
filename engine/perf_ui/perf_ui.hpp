#pragma once
// The performance overlay: a small panel of labelled values in the top-left corner of the window,
// each value coloured by its colour scale and highlighted past its threshold. It is painted with
// the GUI under every GUI window (it takes no pointer input) and over the drawn world.
//
// An overlay is an entity with PerfUiRoot and its entries as components; each entry is one row,
// ordered by its sort key:
//
//   commands.spawn(PerfUiRoot{}, PerfUiEntryFps{}, PerfUiEntryFrameTime{}, MyEntry{});
//
// PerfUiEntryFps and PerfUiEntryFrameTime read the frame-time diagnostics
// (engine/diagnostics/frame_time.hpp). A program's own entry is a component with these members,
// registered once with add_simple_entry<E>(app):
//
//   std::string label() const;                              // the row's label
//   std::optional<double> value(World&) const;              // none: the row shows "N/A"
//   std::string format(double value) const;                 // the value as shown
//   std::optional<render::Color> color(double value) const; // none: the default value colour
//   bool highlight(double value) const;
//   int32_t sort_key() const;
//
// Set-up: an entry's row is made again whenever the entry or its root was added or changed, and
// dropped when the entry is removed. Update: every frame while an entry of the kind exists, its
// row's text, colour and highlight follow its value. Drawing: after the update, in PostUpdate.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "engine/render/color.hpp"

namespace engine::perf_ui {

// The text of a value that is not known.
inline constexpr std::string_view kMissingValue = "N/A";

// A colour scale: the colour at each stop, blended between stops in linear light, the end
// colours beyond the ends. An empty scale gives no colour.
struct ColorGradient {
  std::vector<std::pair<float, render::Color>> stops;  // ascending values

  static ColorGradient of(std::vector<std::pair<float, render::Color>> stops) { return ColorGradient{std::move(stops)}; }
  std::optional<render::Color> at(double value) const;
};

// The scale colours the entries use.
inline constexpr render::Color kGreen = render::Color::srgb(0.0f, 1.0f, 0.0f);
inline constexpr render::Color kYellow = render::Color::srgb(1.0f, 1.0f, 0.0f);
inline constexpr render::Color kRed = render::Color::srgb(1.0f, 0.0f, 0.0f);

// The overlay's look. A highlighted value is drawn in the default value colour over the highlight
// box; the others in their scale's colour.
struct PerfUiRoot {
  ImVec2 position{10.0f, 10.0f};  // top-left corner, points from the window's
  float label_size = 13.0f;
  float value_size = 14.0f;  // monospace
  float value_width = 90.0f;
  gui::Color32 background = gui::Color32::rgba_premultiplied(0, 0, 0, 176);
  gui::Color32 label_color = gui::Color32::rgb(220, 220, 220);
  gui::Color32 default_value_color = gui::Color32::rgb(255, 255, 255);
  gui::Color32 highlight_background = gui::Color32::rgba_premultiplied(120, 0, 0, 160);
};

// The next sort key an entry made now takes (entries made later sort after earlier ones).
int32_t next_sort_key();

// One row as the overlay shows it.
struct PerfUiRow {
  std::string label;
  std::string text{kMissingValue};
  std::optional<render::Color> color;
  bool highlight = false;
};

// The rows of one overlay, by sort key (kept by the overlay on the root entity).
struct PerfUiRows {
  std::map<std::pair<int32_t, std::string>, PerfUiRow> rows;  // (sort key, entry kind)
};

// Frames per second over the last frames.
struct PerfUiEntryFps {
  std::string label_text;
  std::optional<float> threshold_highlight = 20.0f;  // highlighted below this
  ColorGradient color_gradient = ColorGradient::of({{30.0f, kRed}, {60.0f, kYellow}, {120.0f, kGreen}});
  uint8_t precision = 0;
  int32_t sort = next_sort_key();

  std::string label() const { return label_text.empty() ? "FPS" : label_text; }
  std::optional<double> value(World& world) const;
  std::string format(double value) const;
  std::optional<render::Color> color(double value) const { return color_gradient.at(value); }
  bool highlight(double value) const { return threshold_highlight && value < *threshold_highlight; }
  int32_t sort_key() const { return sort; }
};

// The mean frame time over the last frames, in milliseconds.
struct PerfUiEntryFrameTime {
  std::string label_text;
  std::optional<float> threshold_highlight = 50.0f;  // highlighted above this
  ColorGradient color_gradient = ColorGradient::of({{8.333f, kGreen}, {16.667f, kYellow}, {33.333f, kRed}});
  bool display_units = true;
  uint8_t precision = 2;
  int32_t sort = next_sort_key();

  std::string label() const { return label_text.empty() ? "Frame Time" : label_text; }
  std::optional<double> value(World& world) const;
  std::string format(double value) const;
  std::optional<render::Color> color(double value) const { return color_gradient.at(value); }
  bool highlight(double value) const { return threshold_highlight && value > *threshold_highlight; }
  int32_t sort_key() const { return sort; }
};

// A value with `precision` digits after the point (at most 9), and " ms" when asked.
std::string format_fixed(double value, uint8_t precision, std::string_view units = {});

namespace detail {

template <class E>
void setup_entry_rows(World& world) {
  // Rows of removed entries go; rows of added or changed entries (or of a changed root) are made again.
  const std::string kind(type_name<E>());
  Query<Entity, PerfUiRows&> roots(world);
  for (auto [entity, rows] : roots) {
    std::erase_if(rows->rows, [&](const auto& row) { return row.first.second == kind; });
    if (const E* entry = world.get<E>(entity)) {
      rows->rows[{entry->sort_key(), kind}] = PerfUiRow{entry->label(), std::string(kMissingValue), std::nullopt, false};
    }
  }
}

template <class E>
bool entry_rows_need_setup(Query<Entity, Or<Added<E>, Changed<E>>> changed, Query<Entity, Or<Added<PerfUiRoot>, Changed<PerfUiRoot>>> roots,
                           RemovedComponents<E> removed) {
  return !changed.is_empty() || !roots.is_empty() || !removed.is_empty();
}

template <class E>
void update_entry_rows(World& world) {
  const std::string kind(type_name<E>());
  Query<const E&, PerfUiRows&> entries(world);
  for (auto [entry, rows] : entries) {
    auto it = rows->rows.find({entry.sort_key(), kind});
    if (it == rows->rows.end()) continue;
    PerfUiRow& row = it->second;
    std::optional<double> value = entry.value(world);
    row.text = value ? entry.format(*value) : std::string(kMissingValue);
    row.color = value ? entry.color(*value) : std::nullopt;
    row.highlight = value && entry.highlight(*value);
  }
}

template <class E>
bool any_entry(Query<Entity, With<E>> entries) {
  return !entries.is_empty();
}

}  // namespace detail

// The overlay's schedule phases: set-up first, then the updates, then the drawing.
void ensure_rows(Commands commands, Query<Entity, With<PerfUiRoot>, Without<PerfUiRows>> roots);
void draw_perf_ui(Res<gui::GuiContext> gui, Query<const PerfUiRoot&, const PerfUiRows&> overlays);

// Registers an entry kind: its set-up and update systems.
template <class E>
void add_simple_entry(App& app) {
  app.add_systems(PostUpdate, system(&detail::setup_entry_rows<E>)
                                  .after_applied(ensure_rows)
                                  .before(draw_perf_ui)
                                  .run_if(&detail::entry_rows_need_setup<E>));
  app.add_systems(PostUpdate, system(&detail::update_entry_rows<E>)
                                  .after(&detail::setup_entry_rows<E>)
                                  .before(draw_perf_ui)
                                  .run_if(&detail::any_entry<E>));
}

// The overlay: its drawing and the two standard entries (add the frame-time diagnostics for them).
struct PerfUiPlugin {
  void build(App& app);
};

}  // namespace engine::perf_ui
