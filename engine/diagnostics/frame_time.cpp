/*
 * Keeps a sliding window of frame durations: a system in First feeds it real-time deltas, and both
 * figures come from the window's mean, so they agree with each other.
 */
#include "engine/diagnostics/frame_time.hpp"

#include <numeric>

namespace engine::diagnostics {

void FrameTimeDiagnostics::add(double seconds) {
  frame_seconds.push_back(seconds);
  while (frame_seconds.size() > kHistory) frame_seconds.pop_front();
  ++frame_count;
}

std::optional<double> FrameTimeDiagnostics::frame_time_ms() const {
  if (frame_seconds.empty()) return std::nullopt;
  const double sum = std::accumulate(frame_seconds.begin(), frame_seconds.end(), 0.0);
  return sum / static_cast<double>(frame_seconds.size()) * 1000.0;
}

std::optional<double> FrameTimeDiagnostics::fps() const {
  auto ms = frame_time_ms();
  if (!ms || *ms <= 0.0) return std::nullopt;
  // Inverts the mean time instead of averaging rates: frames of 10 and 30 ms give 20 ms, so 50
  // fps.
  return 1000.0 / *ms;
}

void measure_frame_time(Res<Time<Real>> time, ResMut<FrameTimeDiagnostics> diagnostics) {
  const double seconds = time->delta_secs_f64();
  if (seconds > 0.0) diagnostics->add(seconds);
}

void FrameTimeDiagnosticsPlugin::build(App& app) {
  app.init_resource<FrameTimeDiagnostics>();
  app.add_systems(First, measure_frame_time);
}

}  // namespace engine::diagnostics
