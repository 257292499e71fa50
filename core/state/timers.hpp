#pragma once
// The timers of the match phases and of the state broadcast. Each phase timer is one-shot and
// keeps the length it was made with, in seconds, for the phase messages and the round clock.
// Entering a phase restarts its timer and keeps its length; a mode change replaces them all.

#include <string_view>
#include <tuple>

#include "core/state/settings.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::state {

// A timer of `seconds` (the settings' lengths are always valid; anything else is a zero length).
inline engine::Timer timer_of(float seconds, engine::TimerMode mode) {
  return engine::Timer::from_seconds(seconds, mode).value_or(engine::Timer(engine::Duration::zero(), mode));
}

// One-shot phase timer. `Phase` only tells the phases apart.
template <class Phase>
struct PhaseTimer {
  engine::Timer timer;
  float phase_length = 0.0f;

  static PhaseTimer of_length(float seconds) { return {timer_of(seconds, engine::TimerMode::Once), seconds}; }

  bool operator==(const PhaseTimer&) const = default;

  static constexpr std::string_view type_name = Phase::type_name;
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("timer", &PhaseTimer::timer), r::field("phase_length", &PhaseTimer::phase_length)};
  }
};

namespace timer_phase {
struct Ready {
  static constexpr std::string_view type_name = "ReadyTimer";
};
struct Learn {
  static constexpr std::string_view type_name = "LearnTimer";
};
struct Hunt {
  static constexpr std::string_view type_name = "RoundTimer";
};
struct Hold {
  static constexpr std::string_view type_name = "HoldTimer";
};
struct Winner {
  static constexpr std::string_view type_name = "WinnerTimer";
};
struct Finished {
  static constexpr std::string_view type_name = "FinishedTimer";
};
}  // namespace timer_phase

using ReadyTimer = PhaseTimer<timer_phase::Ready>;
using LearnTimer = PhaseTimer<timer_phase::Learn>;
using RoundTimer = PhaseTimer<timer_phase::Hunt>;  // the Hunt phase
using HoldTimer = PhaseTimer<timer_phase::Hold>;
using WinnerTimer = PhaseTimer<timer_phase::Winner>;  // the Winner and the Tie display
using FinishedTimer = PhaseTimer<timer_phase::Finished>;

// The period of the state broadcast (repeating).
struct NetworkUpdateTimer {
  engine::Timer timer;

  bool operator==(const NetworkUpdateTimer&) const = default;

  static constexpr std::string_view type_name = "NetworkUpdateTimer";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("timer", &NetworkUpdateTimer::timer)}; }
};

// The seven timers as the settings make them, fresh.
struct MatchTimers {
  ReadyTimer ready;
  LearnTimer learn;
  RoundTimer hunt;
  HoldTimer hold;
  WinnerTimer winner;
  FinishedTimer finished;
  NetworkUpdateTimer network;

  static MatchTimers from(const GameSettings& s) {
    return {ReadyTimer::of_length(s.ready_duration),
            LearnTimer::of_length(s.learn_duration),
            RoundTimer::of_length(s.hunt_duration),
            HoldTimer::of_length(s.hold_duration),
            WinnerTimer::of_length(s.winner_duration),
            FinishedTimer::of_length(s.finished_duration),
            {timer_of(s.network_update_interval, engine::TimerMode::Repeating)}};
  }

  bool operator==(const MatchTimers&) const = default;
};

}  // namespace mechanics_core::state
