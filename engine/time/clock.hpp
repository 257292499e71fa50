#pragma once
// The app's clocks, kept as resources and advanced by the app at the start of every update:
//
//   Time<Real>     wall time between updates (from the Clocks resource, or the manual step)
//   Time<Virtual>  the frame clock: the real delta clamped to max_delta (250 ms); the first is 0
//   Time<Fixed>    the fixed-step clock: 7,812,500 ns (1/128 s) per step
//   Time<>         the fixed clock inside fixed steps and the virtual clock everywhere else
//
// Each gives its delta and its elapsed time as a Duration, as f32 and as f64 seconds.

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

#include "engine/time/duration.hpp"

namespace engine {

struct Real {
  std::optional<Duration> last_update;  // monotonic instant of the previous update
};
struct Virtual {
  Duration max_delta = Duration::from_millis(250);
};
struct Fixed {
  Duration timestep = Duration::from_nanos(7'812'500);
  Duration overstep;  // accumulated frame time not yet consumed by a step
};
struct Generic {};

template <class Context = Generic>
class Time {
 public:
  Time() = default;
  explicit Time(Context context) : context_(std::move(context)) {}

  Duration delta() const { return delta_; }
  float delta_secs() const { return delta_secs_; }
  double delta_secs_f64() const { return delta_secs_f64_; }
  Duration elapsed() const { return elapsed_; }
  float elapsed_secs() const { return elapsed_secs_; }
  // For the fixed clock: elapsed_secs() widened, so both forms agree to the bit.
  double elapsed_secs_f64() const { return elapsed_secs_f64_; }

  const Context& context() const { return context_; }
  Context& context_mut() { return context_; }

  // Delta becomes d; elapsed grows by d.
  void advance_by(Duration d) {
    delta_ = d;
    elapsed_ += d;
    delta_secs_ = d.as_secs_f32();
    delta_secs_f64_ = d.as_secs_f64();
    elapsed_secs_ = elapsed_.as_secs_f32();
    if constexpr (std::is_same_v<Context, Fixed>) {
      elapsed_secs_f64_ = static_cast<double>(elapsed_secs_);
    } else {
      elapsed_secs_f64_ = elapsed_.as_secs_f64();
    }
  }

  // This clock's readings without its context: what Time<> shows.
  Time<Generic> as_generic() const {
    Time<Generic> generic;
    generic.delta_ = delta_;
    generic.elapsed_ = elapsed_;
    generic.delta_secs_ = delta_secs_;
    generic.delta_secs_f64_ = delta_secs_f64_;
    generic.elapsed_secs_ = elapsed_secs_;
    generic.elapsed_secs_f64_ = elapsed_secs_f64_;
    return generic;
  }

 private:
  template <class>
  friend class Time;

  Duration delta_;
  Duration elapsed_;
  float delta_secs_ = 0.0f;
  double delta_secs_f64_ = 0.0;
  float elapsed_secs_ = 0.0f;
  double elapsed_secs_f64_ = 0.0;
  Context context_{};
};

// Where "now" comes from; tests replace either function.
struct Clocks {
  // Monotonic time since an arbitrary start.
  std::function<Duration()> monotonic = [] {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return Duration::from_nanos(static_cast<uint64_t>(ns.count()));
  };
  // Wall time since the Unix epoch (1970-01-01 UTC).
  std::function<Duration()> unix_epoch = [] {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    return Duration::from_nanos(static_cast<uint64_t>(ns.count()));
  };

  Duration now() const { return monotonic(); }
  Duration unix_now() const { return unix_epoch(); }
};

// How the real clock advances: from Clocks (automatic), or by exactly one duration per update,
// so a test runs exactly the fixed steps it asks for.
struct TimeUpdateStrategy {
  std::optional<Duration> manual_step;

  static TimeUpdateStrategy automatic() { return {}; }
  static TimeUpdateStrategy manual(Duration step) { return {step}; }
};

}  // namespace engine
