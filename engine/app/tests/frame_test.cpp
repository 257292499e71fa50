/*
 * Advances an App frame by frame under a controlled clock and checks what runs, how often, and how
 * long events and removals stay readable. The arithmetic rests on the fixed accumulator: a frame's
 * delta is added to the overstep, and 7,812,500 ns steps are taken out while enough remains. Under
 * the manual clock the first update has no delta, so steps begin in frame 2. Within a frame, state
 * transitions run after PreUpdate and before the fixed steps, which come before Update; the event
 * tests depend on that order.
 */
#include <gtest/gtest.h>

#include "engine/app/tests/test_support.hpp"

namespace engine::testing {
namespace {

struct Message {
  int id = 0;
};
struct Hit {};

const std::vector<std::string>& lines(App& app) { return app.world().resource<Trace>().lines; }

// Acceptance 1: frame order; deltas 0 then 15,625,000 ns.
TEST(Frame, SchedulesRunInFrameOrder) {
  App app;
  // Two fixed steps per frame: 15,625,000 / 7,812,500 = 2, which gives the two fixed lines in
  // frame 2.
  prepare(app, Duration::from_nanos(15'625'000));
  app.insert_state(RoundState::Waiting);
  app.add_systems(PreStartup, record("pre-startup"));
  app.add_systems(Startup, record("startup"));
  app.add_systems(First, record("first"));
  app.add_systems(PreUpdate, record("pre-update"));
  app.add_systems(on_enter(RoundState::Waiting), record("enter"));
  app.add_systems(FixedUpdate, record("fixed"));
  app.add_systems(Update, record("update"));
  app.add_systems(PostUpdate, record("post-update"));
  app.add_systems(Last, record("last"));
  app.update();
  EXPECT_EQ(lines(app), (std::vector<std::string>{"pre-startup", "startup", "first", "pre-update", "enter", "update",
                                                  "post-update", "last"}));
  app.world().resource_mut<Trace>()->lines.clear();
  app.update();
  EXPECT_EQ(lines(app), (std::vector<std::string>{"first", "pre-update", "fixed", "fixed", "update", "post-update", "last"}));
  EXPECT_EQ(app.world().resource<FrameCount>().value, 2u);
}

// Acceptance 25: the fixed step's clock and the accumulator.
TEST(Frame, FixedStepsFollowTheAccumulator) {
  struct Case {
    const char* name;
    uint64_t frame_ns;
    std::vector<int> steps_per_frame;  // frames 2.. (frame 1 has no delta)
    uint64_t overstep_ns;              // after the last frame
  };
  // Worked steps: 3,906,250 ns is half a step, so each second delta completes one; 20,000,000
  // holds two steps (15,625,000) and leaves 4,375,000; the 250,000,000 ns clamp holds exactly 32.
  const Case cases[] = {
      {"quarter steps alternate", 3'906'250, {0, 1, 0, 1}, 0},
      {"20 ms", 20'000'000, {2}, 4'375'000},
      {"2 s is clamped to 250 ms", 2'000'000'000, {32}, 0},
      {"exact step", 7'812'500, {1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    App app;
    prepare(app, Duration::from_nanos(c.frame_ns));
    int steps = 0;
    app.add_systems(FixedUpdate, [&steps](Res<Time<Fixed>> fixed, Res<Time<>> generic) {
      ++steps;
      // 0.0078125 is 2 to the power of -7, which a float holds exactly, so plain equality works.
      EXPECT_EQ(fixed->delta_secs(), 0.0078125f);
      EXPECT_EQ(generic->delta(), fixed->delta());
      EXPECT_EQ(generic->elapsed(), fixed->elapsed());
    });
    app.update();
    EXPECT_EQ(steps, 0) << c.name;
    for (int expected : c.steps_per_frame) {
      steps = 0;
      app.update();
      EXPECT_EQ(steps, expected) << c.name;
    }
    EXPECT_EQ(app.world().resource<Time<Fixed>>().context().overstep, Duration::from_nanos(c.overstep_ns)) << c.name;
    // Outside the steps the generic clock is the frame clock.
    EXPECT_EQ(app.world().resource<Time<>>().delta(), app.world().resource<Time<Virtual>>().delta()) << c.name;
  }
}

// A fixed system may replace the fixed clock (say, with another step): the loop goes on with the
// new clock and its own accumulator.
TEST(Frame, FixedClockReplacedInAStep) {
  App app;
  prepare(app, Duration::from_nanos(7'812'500 * 3));
  int steps = 0;
  app.add_systems(FixedUpdate, [&steps](Commands commands) {
    // The replacement applies between steps. The frame brought 23,437,500 ns, three old steps, but
    // the new clock starts with an empty overstep, so the rest of that time is gone and the loop
    // ends after one step.
    if (++steps == 1) commands.insert_resource(Time<Fixed>(Fixed{.timestep = Duration::from_nanos(15'625'000), .overstep = {}}));
  });
  app.update(2);
  EXPECT_EQ(steps, 1);
  // Another 23,437,500 ns gives one step of 15,625,000 and leaves 7,812,500.
  app.update();
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(app.world().resource<Time<Fixed>>().context().overstep, Duration::from_nanos(7'812'500));
}

TEST(Frame, FixedClockElapsedInAllForms) {
  App app;
  // Ten steps' worth, 78,125,000 ns, stays under the 250 ms clamp, so the frame clock and the
  // fixed clock end up equal.
  prepare(app, Duration::from_nanos(7'812'500 * 10));
  app.add_systems(FixedUpdate, [] {});
  app.update(2);
  const auto& fixed = app.world().resource<Time<Fixed>>();
  EXPECT_EQ(fixed.elapsed(), Duration::from_nanos(78'125'000));
  EXPECT_EQ(fixed.elapsed_secs(), 0.078125f);
  // Equality between float and double holds because 0.078125 is 5/64 and exact in both.
  EXPECT_EQ(fixed.elapsed_secs_f64(), static_cast<double>(fixed.elapsed_secs()));
  const auto& frame = app.world().resource<Time<Virtual>>();
  EXPECT_EQ(frame.elapsed(), Duration::from_nanos(78'125'000));
  EXPECT_EQ(frame.delta_secs(), 0.078125f);
}

TEST(Frame, AutomaticClockReadsTheInjectedMonotonicClock) {
  App app;
  // The clock closure shares this value, so adding to it here moves the App's time. prepare is not
  // called, as its manual strategy would take the place of reading Clocks.
  auto now = std::make_shared<Duration>(Duration::from_secs(100));
  app.insert_resource(Clocks{.monotonic = [now] { return *now; }, .unix_epoch = [] { return Duration::from_secs(1); }});
  app.update();
  *now += Duration::from_millis(40);
  app.update();
  EXPECT_EQ(app.world().resource<Time<Real>>().delta(), Duration::from_millis(40));
  EXPECT_EQ(app.world().resource<Time<Virtual>>().delta(), Duration::from_millis(40));
  *now += Duration::from_secs(3);
  // Lowering the cap before the 3 s jump shows that the clamp follows max_delta: the virtual clock
  // moves 100 ms.
  app.world().resource_mut<Time<Virtual>>()->context_mut().max_delta = Duration::from_millis(100);
  app.update();
  EXPECT_EQ(app.world().resource<Time<Virtual>>().delta(), Duration::from_millis(100));
  EXPECT_EQ(app.world().resource<Clocks>().unix_now(), Duration::from_secs(1));
}

// Acceptance 15: without steps, frames do not age events, so a fixed reader still gets them.
TEST(Frame, EventsWaitForAFixedStep) {
  App app;
  prepare(app, Duration::zero());
  app.add_event<Message>();
  bool send = false;
  app.add_systems(Update, [&send](EventWriter<Message> out) {
    if (std::exchange(send, false)) out.send({1});
  });
  int read = 0;
  app.add_systems(FixedUpdate, [&read](EventReader<Message> in) { read += static_cast<int>(in.len()), in.clear(); });
  auto set_frame = [&](uint64_t ns) { app.world().insert_resource(TimeUpdateStrategy::manual(Duration::from_nanos(ns))); };
  app.update();  // F1
  send = true;
  app.update();  // N: written in update, no step
  app.update(3);  // N+1..N+3: no steps
  EXPECT_EQ(read, 0);
  set_frame(7'812'500);
  app.update();  // N+4: one step reads it
  EXPECT_EQ(read, 1);
  app.update(2);  // two frames with steps drop it
  EXPECT_EQ(read, 1);

  // A reader that starts now finds nothing left.
  int late_read = -1;
  // A new reader would see whatever is still stored, so 0 proves the event was dropped, not merely
  // read; the initial -1 would show that the system did not run.
  app.add_systems(Update, [&late_read](EventReader<Message> in) { late_read = static_cast<int>(in.len()); });
  app.update();
  EXPECT_EQ(late_read, 0);
}

// Acceptance 16: events from the enter and pre-update reach fixed readers in that frame; a
// pre-startup event is still there at frame 3's enter; a retained one waits for its reader.
TEST(Frame, EventsReachLaterSchedulesAndRetainedOnesWait) {
  App app;
  prepare(app, Duration::from_nanos(15'625'000));
  app.add_event<Message>();
  app.add_event<Hit>({.retained = true, .capacity = 8});
  app.insert_state(RoundState::Waiting);
  // Sent in frame 1, which has no fixed step, so frame 2's first step is where the fixed reader
  // finds message 0.
  app.add_systems(PreStartup, [](EventWriter<Message> out, EventWriter<Hit> hits) {
    out.send({0});
    hits.send({});
  });
  app.add_systems(PreUpdate, [](EventWriter<Message> out, Res<FrameCount> frame) {
    // FrameCount is 0 during the first update, so 2 means frame 3.
    if (frame->value == 2) out.send({1});
  });
  // The chain reads before it sends, so the enter sees 0 and 1 but not its own 2, which is left
  // for the fixed reader.
  app.add_systems(on_enter(RoundState::Learn),
                  chain([](EventReader<Message> in, ResMut<Trace> trace) {
                    for (const Message& m : in.read()) trace->lines.push_back(fmt::format("enter reads {}", m.id));
                  },
                        [](EventWriter<Message> out) { out.send({2}); }));
  app.add_systems(FixedUpdate, [](EventReader<Message> in, ResMut<Trace> trace) {
    for (const Message& m : in.read()) trace->lines.push_back(fmt::format("fixed reads {}", m.id));
  });
  bool read_hits = false;
  int hits_seen = 0;
  // While the condition is false the system does not run and its reader stays where it was, so the
  // hit is still unread when read_hits turns true 100 frames later.
  app.add_systems(Update, system([&](EventReader<Hit> hits) { hits_seen += static_cast<int>(hits.len()), hits.clear(); })
                              .run_if([&read_hits](Res<Trace>) { return read_hits; }));
  app.update(2);
  EXPECT_EQ(lines(app), (std::vector<std::string>{"fixed reads 0"}));
  app.world().resource_mut<NextState<RoundState>>()->set(RoundState::Learn);
  app.update();  // frame 3
  EXPECT_EQ(lines(app), (std::vector<std::string>{"fixed reads 0", "enter reads 0", "enter reads 1", "fixed reads 1",
                                                  "fixed reads 2"}));
  app.update(100);
  read_hits = true;
  app.update();
  EXPECT_EQ(hits_seen, 1);
}

TEST(Frame, PreStartupEventIsReadableAtFrameThreeEnter) {
  App app;
  prepare(app, Duration::from_nanos(15'625'000));
  app.add_event<Message>();
  app.insert_state(RoundState::Waiting);
  app.add_systems(FixedUpdate, [] {});
  app.add_systems(PreStartup, [](EventWriter<Message> out) { out.send({5}); });
  // No reader ran earlier, so the count shows storage alone: frame 2 takes two steps, yet the
  // event survives until frame 3's transition.
  app.add_systems(on_enter(RoundState::Learn), [](EventReader<Message> in, ResMut<Trace> trace) {
    trace->lines.push_back(fmt::format("{} waiting", in.len()));
  });
  app.update(2);
  app.world().resource_mut<NextState<RoundState>>()->set(RoundState::Learn);
  app.update();
  EXPECT_EQ(lines(app), std::vector<std::string>{"1 waiting"});
}

// Acceptance 18: removals reach each reader once and are lost after two updating frames.
TEST(Frame, RemovalsLiveLikeEvents) {
  struct Health {
    int value = 0;
  };
  App app;
  prepare(app);
  std::vector<Entity> first, second;
  bool reading = true;
  auto reader = [](std::vector<Entity>& out, bool& on) {
    return [&out, &on](RemovedComponents<Health> removed) {
      // Returning before read leaves removals unread; it is their age, not this reader, that loses
      // them below.
      if (!on) return;
      for (Entity e : removed.read()) out.push_back(e);
    };
  };
  app.add_systems(FixedUpdate, reader(first, reading));
  app.add_systems(Update, reader(second, reading));
  app.update();
  Entity stripped = app.world().spawn(Health{1});
  Entity gone = app.world().spawn(Health{2});
  app.world().remove<Health>(stripped);
  app.world().despawn(gone);
  app.update(2);
  EXPECT_EQ(first, (std::vector<Entity>{stripped, gone}));
  EXPECT_EQ(second, first);

  reading = false;
  Entity lost = app.world().spawn(Health{3});
  app.world().despawn(lost);
  // Two frames with a fixed step each pass while nobody reads, which is enough to drop the
  // removal.
  app.update(2);
  reading = true;
  app.update();
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(second.size(), 2u);
}

// Acceptance 26: the first error code wins, else success; the update that asked finishes.
TEST(Frame, ExitCodes) {
  struct Case {
    std::vector<AppExit> requests;
    AppExit expected;
  };
  // An error beats an earlier success, and among errors the first sent wins: 2 then 1 gives 2.
  // Status 256 counts as success; its low eight bits are zero.
  const Case cases[] = {
      {{AppExit::error(2), AppExit::error(1)}, AppExit::error(2)},
      {{AppExit::success(), AppExit::error(1)}, AppExit::error(1)},
      {{AppExit::success()}, AppExit::success()},
      {{AppExit::from_status(256)}, AppExit::success()},
  };
  for (const Case& c : cases) {
    App app;
    prepare(app);
    app.add_systems(Update, [&c](EventWriter<AppExit> exit, Res<FrameCount> frame) {
      // The count is 2 in the third update, and Last still runs in it, hence the lines last 0 to
      // last 2.
      if (frame->value == 2) {
        for (AppExit request : c.requests) exit.send(request);
      }
    });
    app.add_systems(Last, [](Res<FrameCount> frame, ResMut<Trace> trace) { trace->lines.push_back(fmt::format("last {}", frame->value)); });
    EXPECT_EQ(app.run(), c.expected);
    EXPECT_EQ(lines(app), (std::vector<std::string>{"last 0", "last 1", "last 2"}));
  }
}

// EX2: the server loop sleeps what is left of the period after each update.
TEST(Frame, FixedRateRunnerSleepsTheRestOfThePeriod) {
  App app;
  auto now = std::make_shared<Duration>();
  app.insert_resource(Clocks{.monotonic = [now] { return *now; }});
  // Against a period of 7,812,500 ns: the first update leaves 6,812,500 to sleep, the second
  // overruns, the third fits exactly, and the fourth asks for exit, so one sleep is recorded.
  std::vector<uint64_t> update_costs_ns{1'000'000, 9'000'000, 7'812'500, 0};
  app.add_systems(Update, [&, frame = std::size_t{0}](EventWriter<AppExit> exit) mutable {
    *now += Duration::from_nanos(update_costs_ns[frame]);
    if (++frame == update_costs_ns.size()) exit.send(AppExit::error(3));
  });
  std::vector<Duration> sleeps;
  // The injected sleep records the request and moves the fake clock, so no real time passes.
  app.set_runner(fixed_rate_runner(Duration::from_nanos(7'812'500), [&](Duration d) {
    sleeps.push_back(d);
    *now += d;
  }));
  EXPECT_EQ(app.run(), AppExit::error(3));
  EXPECT_EQ(sleeps, (std::vector<Duration>{Duration::from_nanos(6'812'500)}));
}

// EX3: a system's error ends the run with status 101 through the handler.
TEST(Frame, FatalErrorStopsTheUpdate) {
  App app;
  prepare(app);
  int handled = 0;
  // This handler returns, so the run goes on to hand back error 101; Startup, which follows the
  // failing PreStartup, must still leave no line.
  app.set_fatal_handler([&](int status) { handled = status; });
  app.add_systems(PreStartup, []() -> Result { return Error{"RocksDB open failed"}; });
  app.add_systems(Startup, record("startup"));
  EXPECT_EQ(app.run(), AppExit::error(101));
  EXPECT_EQ(handled, 101);
  EXPECT_TRUE(lines(app).empty());
}

}  // namespace
}  // namespace engine::testing
