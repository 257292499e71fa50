#pragma once
// Frame pacing: at the end of each frame the pacer sleeps for what is left of the frame's target
// duration, counted from the end of the previous frame.
//
//   app.add_plugins(FramePacePlugin{});
//   app.insert_resource(FramePaceSettings{Limiter::manual(Duration::from_nanos(16'666'667))});
//
// Limiter::automatic() paces to the display's refresh rate (DisplayInfo of engine/window) and does
// not limit where that rate is unknown; Limiter::manual(d) aims at one frame per d; Limiter::off()
// never sleeps. A zero manual duration does not limit.

#include <functional>
#include <optional>

#include "engine/app/app.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"

namespace engine::frame_pace {

struct Limiter {
  enum class Kind : uint8_t { Auto, Manual, Off };
  Kind kind = Kind::Auto;
  Duration frame;  // Manual only

  static constexpr Limiter automatic() { return {Kind::Auto, {}}; }
  static constexpr Limiter manual(Duration frame) { return {Kind::Manual, frame}; }
  static constexpr Limiter off() { return {Kind::Off, {}}; }
  bool operator==(const Limiter&) const = default;

  // The frame duration to aim at, given the display's refresh rate; none when nothing limits.
  std::optional<Duration> target(std::optional<uint32_t> refresh_rate_hz) const;
};

void debug_fmt(std::string& out, const Limiter& limiter);  // "Auto", "Manual(16.666667ms)", "Off"

struct FramePaceSettings {
  Limiter limiter = Limiter::automatic();
};

// Resource: while it exists the pacer never sleeps, whatever the limiter says. Screenshot, test and
// benchmark runs insert it, so that a screen that caps its own frame rate (the main menu's 15 frames
// a second) does not slow them down.
struct Unpaced {};

// The pacer's clock and sleep; tests replace them.
struct FramePaceClock {
  std::function<Duration()> now;
  std::function<void(Duration)> sleep;
  std::optional<Duration> last_frame_end;
};

struct FramePacePlugin {
  void build(App& app);
};

// The pacing system, last in the frame (after the window layer presents).
void pace_frame(World& world);

}  // namespace engine::frame_pace
