/*
 * Checks that `MatchTimers::from` turns each mode's settings into fresh timers. The tests build
 * timers from `GameSettings::for_mode` and compare them with literal lengths through
 * `expect_lengths`, or tick them by hand. No app or clock runs, so time passes only where a test
 * calls `tick`.
 */
#include "core/state/timers.hpp"

#include <gtest/gtest.h>

#include "engine/time/duration.hpp"

namespace mechanics_core::state {
namespace {

using engine::Duration;
using engine::TimerMode;

struct Lengths {
  float ready, learn, hunt, hold, winner, finished;
};

Lengths lengths_of(const MatchTimers& t) {
  // Filled by position, so this order must match the fields of `Lengths`; all are floats, and a
  // swap would still compile.
  return {t.ready.phase_length, t.learn.phase_length,  t.hunt.phase_length,
          t.hold.phase_length,  t.winner.phase_length, t.finished.phase_length};
}

void expect_lengths(const MatchTimers& t, const Lengths& expected) {
  const Lengths actual = lengths_of(t);
  EXPECT_EQ(actual.ready, expected.ready);
  EXPECT_EQ(actual.learn, expected.learn);
  EXPECT_EQ(actual.hunt, expected.hunt);
  EXPECT_EQ(actual.hold, expected.hold);
  EXPECT_EQ(actual.winner, expected.winner);
  EXPECT_EQ(actual.finished, expected.finished);
  // Every phase timer is a fresh one-shot timer of its phase length.
  for (const auto& [timer, length] : {std::pair{t.ready.timer, expected.ready}, {t.learn.timer, expected.learn},
                                      {t.hunt.timer, expected.hunt}, {t.hold.timer, expected.hold},
                                      {t.winner.timer, expected.winner}, {t.finished.timer, expected.finished}}) {
    EXPECT_EQ(timer.mode(), TimerMode::Once);
    // Exact float comparison works because the expected lengths are whole seconds, which survive
    // the trip through `Duration` unchanged.
    EXPECT_EQ(timer.duration().as_secs_f32(), length);
    EXPECT_EQ(timer.elapsed(), Duration::zero());
    EXPECT_FALSE(timer.finished());
  }
  EXPECT_EQ(t.network.timer.mode(), TimerMode::Repeating);
  // 0.1f is not exactly a tenth, so the expected value takes the same float conversion instead of
  // being written as 100 ms.
  EXPECT_EQ(t.network.timer.duration(), *Duration::try_from_secs_f32(0.1f));
}

TEST(MatchTimers, LengthsFollowTheMode) {
  expect_lengths(MatchTimers::from(GameSettings::for_mode(GameMode::Competitive)), {15, 15, 120, 40, 7, 20});
  expect_lengths(MatchTimers::from(GameSettings::for_mode(GameMode::Practice)), {0, 0, 3000, 0, 0, 0});
}

TEST(MatchTimers, PracticePhasesEndAtTheirFirstTick) {
  MatchTimers practice = MatchTimers::from(GameSettings::for_mode(GameMode::Practice));
  // A zero length is reached by the first tick, here 1/128 s; the 3000 s hunt would need 384,000
  // such ticks.
  EXPECT_TRUE(practice.ready.timer.tick(Duration::from_nanos(7'812'500)).just_finished());
  EXPECT_FALSE(practice.hunt.timer.tick(Duration::from_nanos(7'812'500)).just_finished());
}

TEST(MatchTimers, AnInvalidLengthMakesAZeroLengthTimer) {
  // A negative length gives no timer in `from_seconds`, so `timer_of` falls back to zero.
  EXPECT_EQ(timer_of(-1.0f, TimerMode::Once).duration(), Duration::zero());
  EXPECT_EQ(ReadyTimer::of_length(2.5f).timer.duration(), Duration::from_millis(2500));
}

}  // namespace
}  // namespace mechanics_core::state
