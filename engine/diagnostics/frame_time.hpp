#pragma once
// Frame-time diagnostics: the frames per second and the time of a frame, measured from the real
// clock over the last frames (FrameTimeDiagnostics::kHistory of them), so that one slow frame
// does not make the figures jump.
//
//   app.add_plugins(FrameTimeDiagnosticsPlugin{});
//   if (auto fps = world.resource<FrameTimeDiagnostics>().fps()) ...

#include <cstddef>
#include <deque>
#include <optional>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace engine::diagnostics {

struct FrameTimeDiagnostics {
  static constexpr std::size_t kHistory = 20;

  std::deque<double> frame_seconds;  // the newest last
  uint64_t frame_count = 0;

  void add(double seconds);
  // Frames per second over the history; none before the first measured frame.
  std::optional<double> fps() const;
  // The mean time of a frame over the history, in milliseconds.
  std::optional<double> frame_time_ms() const;
};

// First: adds the real time since the last update (an update without elapsed time is not a frame).
void measure_frame_time(Res<Time<Real>> time, ResMut<FrameTimeDiagnostics> diagnostics);

struct FrameTimeDiagnosticsPlugin {
  void build(App& app);
};

}  // namespace engine::diagnostics
