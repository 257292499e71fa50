/*
 * Holds frames to a target duration by sleeping once the window has presented. The plugin installs
 * the settings, a steady clock and the system; pace_frame asks the limiter for a target and keeps
 * the last frame's end in the clock resource.
 */
#include "engine/frame_pace/frame_pace.hpp"

#include <chrono>
#include <thread>

#include "engine/fmt/debug.hpp"
#include "engine/window/window.hpp"

namespace engine::frame_pace {

std::optional<Duration> Limiter::target(std::optional<uint32_t> refresh_rate_hz) const {
  switch (kind) {
    case Kind::Auto:
      if (!refresh_rate_hz || *refresh_rate_hz == 0) return std::nullopt;
      // Half the divisor is added to round to the nearest nanosecond: 60 Hz gives (1000000000 +
      // 30) / 60 = 16666667.
      return Duration::from_nanos((1'000'000'000ull + *refresh_rate_hz / 2) / *refresh_rate_hz);
    case Kind::Manual:
      if (frame == Duration::zero()) return std::nullopt;
      return frame;
    case Kind::Off: break;
  }
  return std::nullopt;
}

void debug_fmt(std::string& out, const Limiter& limiter) {
  switch (limiter.kind) {
    case Limiter::Kind::Auto: out += "Auto"; return;
    case Limiter::Kind::Off: out += "Off"; return;
    case Limiter::Kind::Manual:
      out += "Manual(";
      debug_to(out, limiter.frame);
      out += ")";
      return;
  }
}

void FramePacePlugin::build(App& app) {
  app.init_resource<FramePaceSettings>();
  app.insert_resource(FramePaceClock{
      [] {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
        return Duration::from_nanos(static_cast<uint64_t>(ns.count()));
      },
      [](Duration d) { std::this_thread::sleep_for(std::chrono::nanoseconds(d.as_nanos_saturating())); },
      std::nullopt});
  app.add_systems(Last, system(pace_frame).after(window::present_frames));
}

void pace_frame(World& world) {
  auto* clock = world.resource_ptr<FramePaceClock>();
  const auto* settings = world.get_resource<FramePaceSettings>();
  if (!clock || !settings) return;
  const auto* display = world.get_resource<window::DisplayInfo>();
  std::optional<Duration> target = settings->limiter.target(display ? display->refresh_rate_hz : std::nullopt);
  Duration now = clock->now();
  if (target && clock->last_frame_end && !world.get_resource<Unpaced>()) {
    Duration deadline = *clock->last_frame_end + *target;
    if (now < deadline) {
      clock->sleep(deadline - now);
      // Takes the deadline, not a new clock reading, so a sleep that runs over shortens the next
      // wait instead of adding up.
      now = deadline;
    }
  }
  // Stored even when nothing limits, so a limiter switched on later counts from the latest frame.
  clock->last_frame_end = now;
}

}  // namespace engine::frame_pace
