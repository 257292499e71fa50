#pragma once
// The performance overlay of a match: frames per second, frame time and the network latency to
// the server, in the top-left corner from entering AppState Connected (a networked match or
// practice) until the menu or Disconnected is entered. There is no key to show or hide it.
//
// PerfUiRtt is the latency row: the round trip of the connection to the match server in
// milliseconds, green at 20, yellow at 50, red from 100 (and highlighted above 100); "N/A" while
// there is no connection (practice) or its round trip is not known yet.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/perf_ui/perf_ui.hpp"

namespace game::diagnostics {

struct PerfUiRtt {
  std::string label_text;                              // empty: "Network Latency"
  std::optional<float> threshold_highlight = 100.0f;   // milliseconds
  engine::perf_ui::ColorGradient color_gradient = engine::perf_ui::ColorGradient::of(
      {{20.0f, engine::perf_ui::kGreen}, {50.0f, engine::perf_ui::kYellow}, {100.0f, engine::perf_ui::kRed}});
  bool display_units = true;
  uint8_t precision = 2;
  int32_t sort = engine::perf_ui::next_sort_key();

  std::string label() const { return label_text.empty() ? "Network Latency" : label_text; }
  // The connection's round trip in milliseconds; none without a connection or before it is known.
  std::optional<double> value(engine::World& world) const;
  std::string format(double value) const;
  std::optional<engine::render::Color> color(double value) const { return color_gradient.at(value); }
  bool highlight(double value) const { return threshold_highlight && value > *threshold_highlight; }
  int32_t sort_key() const { return sort; }
};

// On entering Connected: the overlay with its three rows (frames per second, frame time, latency).
void setup(engine::Commands commands);

// On entering Menu or Disconnected: every overlay goes, with its children.
void cleanup_perf_ui(engine::Commands commands,
                     engine::Query<engine::Entity, engine::With<engine::perf_ui::PerfUiRoot>> overlays);

struct DiagnosticsPlugin {
  void build(engine::App& app);
};

}  // namespace game::diagnostics
