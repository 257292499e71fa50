/*
 * Adds ticked durations into one saturating total. Only tick looks at the pause flag, so
 * set_elapsed and reset also work while paused. Timer embeds a stopwatch for its elapsed time and
 * pause state.
 */
#pragma once
// A stopwatch: elapsed time that grows by each tick unless paused.

#include <string_view>
#include <tuple>

#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"

namespace engine {

class Stopwatch {
 public:
  constexpr Stopwatch() = default;

  constexpr Stopwatch& tick(Duration delta) {
    // The sum saturates, so it stays at Duration::max() instead of wrapping.
    if (!paused_) elapsed_ += delta;
    return *this;
  }
  constexpr Duration elapsed() const { return elapsed_; }
  constexpr float elapsed_secs() const { return elapsed_.as_secs_f32(); }
  constexpr double elapsed_secs_f64() const { return elapsed_.as_secs_f64(); }
  constexpr void set_elapsed(Duration elapsed) { elapsed_ = elapsed; }

  constexpr bool paused() const { return paused_; }
  constexpr void pause() { paused_ = true; }
  constexpr void unpause() { paused_ = false; }
  // Back to zero; a paused stopwatch stays paused.
  constexpr void reset() { elapsed_ = Duration::zero(); }

  friend constexpr bool operator==(const Stopwatch&, const Stopwatch&) = default;

  static constexpr std::string_view type_name = "Stopwatch";
  static constexpr auto fields() {
    // Elapsed before paused is the wire order, and Timer's record nests this one, so reordering
    // changes both.
    return std::tuple{reflect::field("elapsed", &Stopwatch::elapsed_), reflect::field("paused", &Stopwatch::paused_)};
  }

 private:
  Duration elapsed_;
  bool paused_ = false;
};

}  // namespace engine
