/*
 * Drives timers and stopwatches with chosen ticks and reads their state after them. The once tests
 * cover finishing, pausing and resetting, the repeating tests cover counts and remainders, and the
 * last ones cover derived values, field order and the stopwatch alone. The tick order matters
 * within a test, since each tick builds on the state left by the one before.
 */
#include "engine/time/timer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fmt/debug.hpp"

namespace {

using engine::Duration;
using engine::Timer;
using engine::TimerMode;

// 1/128 s, a whole number of nanoseconds, so repeated ticks add up without rounding drift.
const Duration kFixedStep = Duration::from_nanos(7'812'500);

Timer once(Duration d) { return Timer(d, TimerMode::Once); }
Timer repeating(Duration d) { return Timer(d, TimerMode::Repeating); }

// Elapsed already equals the length on a new timer, yet finished() is false because only tick
// compares the two.
TEST(OnceTimer, ZeroLengthFinishesAtItsFirstTickEvenOfZero) {
  Timer t = once(Duration::zero());
  EXPECT_FALSE(t.finished());
  EXPECT_FALSE(t.just_finished());
  t.tick(Duration::zero());
  EXPECT_TRUE(t.finished());
  EXPECT_TRUE(t.just_finished());
  EXPECT_EQ(t.times_finished_this_tick(), 1u);
  t.tick(Duration::zero());
  EXPECT_TRUE(t.finished());
  EXPECT_FALSE(t.just_finished());
}

TEST(OnceTimer, FinishesOnceClampsElapsedAndStaysFinished) {
  Timer t = once(Duration::from_secs(1));
  t.tick(Duration::from_millis(600));
  EXPECT_FALSE(t.finished());
  EXPECT_EQ(t.times_finished_this_tick(), 0u);
  t.tick(Duration::from_millis(600));
  EXPECT_TRUE(t.finished());
  EXPECT_TRUE(t.just_finished());
  // 600 + 600 ms overshoots to 1200 ms, and the finishing tick clamps it back to the length.
  EXPECT_EQ(t.elapsed(), Duration::from_secs(1));
  t.tick(Duration::from_millis(600));
  EXPECT_TRUE(t.finished());
  EXPECT_FALSE(t.just_finished());
  EXPECT_EQ(t.elapsed(), Duration::from_secs(1));
}

TEST(OnceTimer, PausedTickChangesNothingAndResetKeepsPauseAndMode) {
  Timer t = once(Duration::from_secs(1));
  t.tick(Duration::from_millis(400));
  t.pause();
  Timer before = t;
  t.tick(Duration::from_secs(5));
  // Comparing whole timers covers every field. They can be equal because the earlier tick finished
  // nothing, so the count that a paused tick clears was already 0.
  EXPECT_EQ(t, before);
  EXPECT_FALSE(t.finished());

  t.unpause();
  // 400 + 600 ms meets the length exactly, which counts as finished.
  t.tick(Duration::from_millis(600));
  ASSERT_TRUE(t.just_finished());
  t.pause();
  t.tick(Duration::zero());  // a paused timer reports nothing, but stays finished
  EXPECT_FALSE(t.just_finished());
  EXPECT_TRUE(t.finished());

  t.reset();
  EXPECT_TRUE(t.paused());
  EXPECT_EQ(t.mode(), TimerMode::Once);
  EXPECT_EQ(t.duration(), Duration::from_secs(1));
  EXPECT_EQ(t.elapsed(), Duration::zero());
  EXPECT_FALSE(t.finished());
  EXPECT_FALSE(t.just_finished());
  t.unpause();
  t.tick(Duration::from_secs(1));
  EXPECT_TRUE(t.just_finished());  // finishes again after a reset
}

// 640 steps of 7,812,500 ns make exactly 5,000,000,000 ns, while 639 steps are one step short.
TEST(OnceTimer, FiveSecondsFinishAtFixedTick640Exactly) {
  Timer t = *Timer::from_seconds(5.0f, TimerMode::Once);
  for (int step = 1; step <= 639; ++step) {
    t.tick(kFixedStep);
    ASSERT_FALSE(t.finished()) << step;
  }
  t.tick(kFixedStep);
  EXPECT_TRUE(t.just_finished());
}

TEST(RepeatingTimer, TenthOfASecondF32PeriodOnTheFixedStep) {
  // 0.1f is 100,000,001 ns; a truncated 100,000,000 ns would end at step 64 instead of 65.
  Timer t = *Timer::from_seconds(0.1f, TimerMode::Repeating);
  std::vector<int> ends;
  for (int step = 1; step <= 90; ++step) {
    t.tick(kFixedStep);
    if (t.just_finished()) {
      ends.push_back(step);
      EXPECT_EQ(t.times_finished_this_tick(), 1u);
      EXPECT_TRUE(t.finished());
    } else {
      EXPECT_FALSE(t.finished()) << "finished lasts one tick only";
    }
  }
  // Step 13 reaches 101,562,500 ns and carries 1,562,499 ns into the next period. Five periods
  // need 500,000,005 ns, but 64 steps give 500,000,000, so the fifth end waits for step 65.
  EXPECT_EQ(ends, (std::vector<int>{13, 26, 39, 52, 65, 77, 90}));
}

// 2500 ms over a 1000 ms length gives a count of 2 and leaves 500 ms, so the following 100 ms tick
// only reaches 600 ms.
TEST(RepeatingTimer, ReportsOnceWithTheCountAndKeepsTheRemainder) {
  Timer t = repeating(Duration::from_secs(1));
  t.tick(Duration::from_millis(2500));
  EXPECT_TRUE(t.just_finished());
  EXPECT_EQ(t.times_finished_this_tick(), 2u);
  EXPECT_EQ(t.elapsed(), Duration::from_millis(500));
  t.tick(Duration::from_millis(100));
  EXPECT_FALSE(t.just_finished());
  EXPECT_FALSE(t.finished());
}

TEST(RepeatingTimer, ExtremeCountsSaturate) {
  // A zero length takes its own branch in tick, because the general one divides by the length.
  Timer zero = repeating(Duration::zero());
  for (int i = 0; i < 2; ++i) {
    zero.tick(Duration::zero());
    EXPECT_EQ(zero.times_finished_this_tick(), UINT32_MAX);
    EXPECT_EQ(zero.elapsed(), Duration::zero());
  }
  Timer nano = repeating(Duration::from_nanos(1));
  nano.tick(Duration::from_secs(10));  // 10^10 periods
  // The count is capped at u32 max, but the remainder comes from the full 128-bit division, so
  // elapsed is still 0.
  EXPECT_EQ(nano.times_finished_this_tick(), UINT32_MAX);
  EXPECT_EQ(nano.elapsed(), Duration::zero());

  Timer paused = repeating(Duration::from_secs(1));
  paused.tick(Duration::from_secs(1));
  ASSERT_TRUE(paused.finished());
  paused.pause();
  paused.tick(Duration::from_secs(1));
  // Unlike a once timer, a repeating one loses its finished mark on a paused tick.
  EXPECT_FALSE(paused.finished());
  EXPECT_FALSE(paused.just_finished());
}

// The values here are exact in binary, so the floats can be compared for equality.
TEST(Timer, RemainingAndFraction) {
  Timer t = once(Duration::from_secs(2));
  t.tick(Duration::from_millis(500));
  EXPECT_EQ(t.remaining(), Duration::from_millis(1500));
  EXPECT_EQ(t.remaining_secs(), 1.5f);
  EXPECT_EQ(t.elapsed_secs(), 0.5f);
  EXPECT_EQ(t.fraction(), 0.25f);
  EXPECT_EQ(t.fraction_remaining(), 0.75f);

  // set_elapsed stores 3 s without clamping it or updating the finished mark; remaining() gives
  // zero because Duration subtraction saturates.
  t.set_elapsed(Duration::from_secs(3));  // past the end: nothing remains, never negative
  EXPECT_EQ(t.remaining(), Duration::zero());
  EXPECT_EQ(t.remaining_secs(), 0.0f);
  // Without the special case for zero length this would be 0 / 0.
  EXPECT_EQ(once(Duration::zero()).fraction(), 1.0f);
  EXPECT_FALSE(Timer::from_seconds(-1.0f, TimerMode::Once).has_value());
}

// Pins the names and order of the described fields. The timer's list holds the stopwatch as one
// field, so the stopwatch's own two names come from the second call.
TEST(Timer, DescribedInWireOrder) {
  std::vector<std::string_view> names;
  engine::reflect::for_each_field<Timer>([&](const auto& f) { names.push_back(f.name); });
  engine::reflect::for_each_field<engine::Stopwatch>([&](const auto& f) { names.push_back(f.name); });
  EXPECT_EQ(names, (std::vector<std::string_view>{"stopwatch", "duration", "mode", "finished",
                                                  "times_finished_this_tick", "elapsed", "paused"}));
  EXPECT_EQ(engine::reflect::variant_name(TimerMode::Repeating), "Repeating");

  Timer t = repeating(Duration::from_millis(300));
  // 700 ms is two periods of 300 ms plus 100 ms, which gives the count and the elapsed time in the
  // text below.
  t.tick(Duration::from_millis(700));
  EXPECT_EQ(engine::debug_string(t),
            "Timer { stopwatch: Stopwatch { elapsed: 100ms, paused: false }, duration: 300ms, mode: Repeating, "
            "finished: true, times_finished_this_tick: 2 }");
}

TEST(Stopwatch, CountsUnlessPaused) {
  engine::Stopwatch s;
  s.tick(Duration::from_millis(250));
  s.pause();
  s.tick(Duration::from_secs(1));
  EXPECT_EQ(s.elapsed(), Duration::from_millis(250));
  s.reset();
  // The pause outlives the reset, so the unpause below is needed before ticks count again.
  EXPECT_TRUE(s.paused());
  EXPECT_EQ(s.elapsed(), Duration::zero());
  s.unpause();
  s.tick(Duration::max());
  // The second maximum tick would overflow; the total stays at Duration::max().
  s.tick(Duration::max());
  EXPECT_EQ(s.elapsed(), Duration::max());
}

}  // namespace
