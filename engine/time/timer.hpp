#pragma once
// Timers: a length, a stopwatch and a mode. Owners tick them with the fixed or the frame delta;
// ticking one timer twice in a step advances it twice.
//
// Once: tick(d) adds d until the elapsed time reaches the length; that tick finishes the timer,
// clamps the elapsed time to the length and reports just_finished(). A finished once timer stays
// finished and reports nothing more until reset(). A zero-length timer finishes at its first tick,
// even tick(0); a new one is not finished.
//
// Repeating: tick(d) adds d; when the elapsed time reaches the length, the timer is finished for
// this tick only, times_finished_this_tick() = elapsed ÷ length (saturating at u32 max) and the
// elapsed time keeps the remainder. A zero-length repeating timer reports every tick with a count
// of u32 max.
//
// A paused timer ignores ticks and reports nothing.
//
// The record below is exactly what the wire carries, in this order: elapsed time, paused flag
// (the stopwatch), length, mode, finished flag, times finished in the last tick.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"
#include "engine/time/stopwatch.hpp"

namespace engine {

enum class TimerMode : uint8_t { Once, Repeating };

constexpr auto describe(TimerMode) {
  return reflect::enumeration<TimerMode>("TimerMode", {{"Once", TimerMode::Once}, {"Repeating", TimerMode::Repeating}});
}

class Timer {
 public:
  constexpr Timer() = default;
  constexpr Timer(Duration duration, TimerMode mode) : duration_(duration), mode_(mode) {}
  // A timer of `secs` f32 seconds (exact conversion); nullopt when the seconds are negative, NaN,
  // infinite or too large to be a duration.
  static constexpr std::optional<Timer> from_seconds(float secs, TimerMode mode) {
    auto duration = Duration::try_from_secs_f32(secs);
    if (!duration) return std::nullopt;
    return Timer(*duration, mode);
  }

  constexpr Timer& tick(Duration delta) {
    if (paused()) {
      times_finished_this_tick_ = 0;
      if (mode_ == TimerMode::Repeating) finished_ = false;
      return *this;
    }
    if (mode_ == TimerMode::Once && finished_) {
      times_finished_this_tick_ = 0;
      return *this;
    }
    stopwatch_.tick(delta);
    finished_ = stopwatch_.elapsed() >= duration_;
    if (!finished_) {
      times_finished_this_tick_ = 0;
    } else if (mode_ == TimerMode::Once) {
      times_finished_this_tick_ = 1;
      stopwatch_.set_elapsed(duration_);
    } else if (duration_.is_zero()) {
      times_finished_this_tick_ = UINT32_MAX;
      stopwatch_.set_elapsed(Duration::zero());
    } else {
      u128 elapsed = stopwatch_.elapsed().as_nanos();
      u128 length = duration_.as_nanos();
      u128 count = elapsed / length;
      times_finished_this_tick_ = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
      stopwatch_.set_elapsed(Duration::from_nanos_u128(elapsed % length));
    }
    return *this;
  }

  // Finished: stays true for a once timer, true for the finishing tick only for a repeating one.
  constexpr bool finished() const { return finished_; }
  // The last tick finished the timer (at least once).
  constexpr bool just_finished() const { return times_finished_this_tick_ > 0; }
  constexpr uint32_t times_finished_this_tick() const { return times_finished_this_tick_; }

  constexpr Duration duration() const { return duration_; }
  constexpr void set_duration(Duration duration) { duration_ = duration; }
  constexpr TimerMode mode() const { return mode_; }
  constexpr Duration elapsed() const { return stopwatch_.elapsed(); }
  constexpr float elapsed_secs() const { return stopwatch_.elapsed_secs(); }
  constexpr double elapsed_secs_f64() const { return stopwatch_.elapsed_secs_f64(); }
  constexpr void set_elapsed(Duration elapsed) { stopwatch_.set_elapsed(elapsed); }
  // Never negative.
  constexpr Duration remaining() const { return duration_ - stopwatch_.elapsed(); }
  constexpr float remaining_secs() const { return remaining().as_secs_f32(); }
  // Elapsed ÷ length in f32; 1 for a zero-length timer.
  constexpr float fraction() const {
    if (duration_.is_zero()) return 1.0f;
    return stopwatch_.elapsed_secs() / duration_.as_secs_f32();
  }
  constexpr float fraction_remaining() const { return 1.0f - fraction(); }

  constexpr bool paused() const { return stopwatch_.paused(); }
  constexpr void pause() { stopwatch_.pause(); }
  constexpr void unpause() { stopwatch_.unpause(); }

  // Elapsed back to zero and both finished marks cleared; length, mode and pause stay.
  constexpr void reset() {
    stopwatch_.reset();
    finished_ = false;
    times_finished_this_tick_ = 0;
  }

  friend constexpr bool operator==(const Timer&, const Timer&) = default;

  static constexpr std::string_view type_name = "Timer";
  static constexpr auto fields() {
    return std::tuple{reflect::field("stopwatch", &Timer::stopwatch_), reflect::field("duration", &Timer::duration_),
                      reflect::field("mode", &Timer::mode_), reflect::field("finished", &Timer::finished_),
                      reflect::field("times_finished_this_tick", &Timer::times_finished_this_tick_)};
  }

 private:
  Stopwatch stopwatch_;
  Duration duration_;
  TimerMode mode_ = TimerMode::Once;
  bool finished_ = false;
  uint32_t times_finished_this_tick_ = 0;
};

}  // namespace engine
