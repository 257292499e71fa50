/*
 * Checks when state changes take effect and which enter and exit systems they run. A request goes
 * into NextState and waits there until the transition point between PreUpdate and the fixed steps;
 * then State is replaced, and the exit and enter systems run. A request made in a fixed step or in
 * an enter misses that point and shows in the next frame. GameState variants compare with their
 * payload, so Live(1, 0) and Live(2, 0) are different states with their own enter schedules.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/app/tests/test_support.hpp"

namespace engine::testing {
namespace {

using game_state::Finished;
using game_state::Live;
using game_state::Loading;
using game_state::Waiting;

struct Started {};
struct Marker {
  int value = 0;
};

const std::vector<std::string>& lines(App& app) { return app.world().resource<Trace>().lines; }

TEST(States, DebugNamesAreVariantAndPayload) {
  // Tuple-shaped variants print their fields in brackets, enum fields by name, and a variant
  // without fields prints its name alone.
  EXPECT_EQ(debug_string(GameState{Live{1, 0}}), "Live(1, 0)");
  EXPECT_EQ(debug_string(GameState{Finished{TeamId::A}}), "Finished(A)");
  EXPECT_EQ(debug_string(GameState{Loading{}}), "Loading");
  EXPECT_EQ(debug_string(RoundState::Hunt), "Hunt");
}

TEST(States, RegistrationNeedsTheStatesPlugin) {
  App app;
  EXPECT_THROW(app.insert_state(RoundState::Waiting), BuildError);
  app.add_plugins(StatesPlugin{});
  app.insert_state(RoundState::Waiting);
  // One state type takes one registration; a different start value does not make the second
  // acceptable.
  EXPECT_THROW(app.insert_state(RoundState::Learn), BuildError);
}

// Feature plugins add their enter systems before the root plugin registers the state.
TEST(States, EnterSystemsMayComeBeforeTheRegistration) {
  App app;
  prepare(app);
  app.add_systems(on_enter(RoundState::Learn), record("enter Learn"));
  app.insert_state(RoundState::Learn);
  app.update();
  EXPECT_EQ(lines(app), std::vector<std::string>{"enter Learn"});
}

TEST(States, InStateIsFalseForUnregisteredTypes) {
  App app;
  prepare(app);
  // The two conditions are not opposites: with no RoundState registered both are false, so
  // not_in_state cannot serve to detect a missing state.
  app.add_systems(Update, system(record("in")).run_if(in_state(RoundState::Waiting)),
                  system(record("not in")).run_if(not_in_state(RoundState::Waiting)));
  app.update();
  EXPECT_TRUE(lines(app).empty());
}

// Acceptance 2: commands of pre-startup and startup apply before the initial enter, which runs
// in frame 1 and is followed by the pending request.
TEST(States, StartupFeedsTheInitialEnter) {
  App app;
  prepare(app);
  app.add_event<Started>();
  app.insert_state(RoundState::Waiting);
  app.add_systems(PreStartup, [](EventWriter<Started> started, NextState<RoundState>& next) {
    started.send({});
    // This request is set before the initial enter has run; it waits, so Waiting is entered and
    // left before Learn in one frame.
    next.set(RoundState::Learn);
  });
  app.add_systems(Startup, [](Commands commands) { commands.insert_resource(Marker{4}); });
  app.add_systems(on_enter(RoundState::Waiting), [](Res<Marker> marker, EventReader<Started> started, ResMut<Trace> trace) {
    trace->lines.push_back(fmt::format("enter Waiting: marker {}, {} started", marker->value, started.len()));
  });
  app.add_systems(on_exit(RoundState::Waiting), record("exit Waiting"));
  app.add_systems(on_enter(RoundState::Learn), record("enter Learn"));
  app.add_systems(Update, record("update"));
  app.update();
  EXPECT_EQ(lines(app), (std::vector<std::string>{"enter Waiting: marker 4, 1 started", "exit Waiting", "enter Learn", "update"}));
}

// Acceptance 3: a request made in a fixed step shows from the next frame; the last one wins.
TEST(States, FixedStepRequestsApplyNextFrameLastOneWins) {
  App app;
  prepare(app, Duration::from_nanos(3 * 7'812'500));
  app.insert_state(RoundState::Learn);
  app.add_systems(FixedUpdate, [](const State<RoundState>& state, NextState<RoundState>& next, Local<int> step, ResMut<Trace> trace) {
    // The Local counts on across frames, so the requests at steps 1 and 3 are not repeated in
    // frame 3.
    ++*step;
    trace->lines.push_back(fmt::format("step {} reads {}", *step, debug_string(state.get())));
    if (*step == 1) next.set(RoundState::Hunt);
    if (*step == 3) next.set(RoundState::Hold);
  });
  app.add_systems(on_enter(RoundState::Hunt), record("enter Hunt"));
  app.add_systems(on_enter(RoundState::Hold), record("enter Hold"));
  app.update();  // no steps in frame 1
  app.update();
  EXPECT_EQ(lines(app), (std::vector<std::string>{"step 1 reads Learn", "step 2 reads Learn", "step 3 reads Learn"}));
  app.update();
  EXPECT_EQ(lines(app)[3], "enter Hold");
  EXPECT_EQ(lines(app)[4], "step 4 reads Hold");
  // Hunt was overwritten while pending, so it is not passed through on the way to Hold.
  EXPECT_EQ(std::count(lines(app).begin(), lines(app).end(), "enter Hunt"), 0);
}

// Acceptance 4: identity requests do nothing; payloads count; a request made in an enter
// applies next frame.
TEST(States, IdentityPayloadAndRequestsFromEnter) {
  App app;
  prepare(app);
  app.insert_state(GameState{Live{1, 0}});
  auto log_state = [](std::string what) {
    return [what](const State<GameState>& state, ResMut<Trace> trace) {
      trace->lines.push_back(what + " " + debug_string(state.get()));
    };
  };
  app.add_systems(on_enter(GameState{Live{1, 0}}), log_state("enter"));
  // Exit systems run after State holds the new value: leaving Live(1, 0) logs Live(2, 0). A system
  // that needs the old value cannot read it from State here.
  app.add_systems(on_exit(GameState{Live{1, 0}}), log_state("exit (now)"));
  app.add_systems(on_enter(GameState{Live{2, 0}}),
                  [](NextState<GameState>& next, ResMut<Trace> trace) {
                    trace->lines.push_back("enter Live(2, 0), asking for Finished(B)");
                    next.set(GameState{Finished{TeamId::B}});
                  });
  app.add_systems(on_enter(GameState{Finished{TeamId::B}}), log_state("enter"));
  app.update();
  EXPECT_EQ(lines(app), std::vector<std::string>{"enter Live(1, 0)"});

  app.world().resource_mut<NextState<GameState>>()->set(GameState{Live{1, 0}});
  app.update();
  EXPECT_EQ(lines(app).size(), 1u);  // no exit, no enter

  app.world().resource_mut<NextState<GameState>>()->set(GameState{Live{2, 0}});
  app.update();
  EXPECT_EQ(lines(app), (std::vector<std::string>{"enter Live(1, 0)", "exit (now) Live(2, 0)", "enter Live(2, 0), asking for Finished(B)"}));
  // The enter asked for Finished(B) in this frame, but that request waits for the next transition,
  // so State still holds Live(2, 0).
  EXPECT_EQ(app.world().resource<State<GameState>>().get(), (GameState{Live{2, 0}}));
  app.update();
  EXPECT_EQ(lines(app).back(), "enter Finished(B)");
}

// Acceptance 5: one fixed system requests two types; both enters run in one transition step, in
// registration order, and the next fixed step reads both.
TEST(States, TwoTypesTransitionInOneStep) {
  App app;
  prepare(app);
  app.insert_state(GameState{Waiting{}});
  app.insert_state(RoundState::Waiting);
  app.add_systems(FixedUpdate, [](const State<GameState>& game, const State<RoundState>& round, NextState<GameState>& next_game,
                                  NextState<RoundState>& next_round, ResMut<Trace> trace) {
    trace->lines.push_back("step " + debug_string(game.get()) + " " + debug_string(round.get()));
    if (game.get() == GameState{Waiting{}}) {
      // Asked for in the opposite order to the registrations: the enters still come out GameState
      // first, so request order does not matter.
      next_round.set(RoundState::Learn);
      next_game.set(GameState{Live{0, 0}});
    }
  });
  app.add_systems(on_enter(GameState{Live{0, 0}}), record("enter Live"));
  app.add_systems(on_enter(RoundState::Learn), record("enter Learn"));
  // Frame 1 has no step, frame 2's step makes the requests, and frame 3 enters both states before
  // its step.
  app.update(3);
  EXPECT_EQ(lines(app), (std::vector<std::string>{"step Waiting Waiting", "enter Live", "enter Learn", "step Live(0, 0) Learn"}));
}

// Acceptance 11: a remembering condition, registered in the fixed step and in the frame, fires
// once per entry in each; it is not evaluated while authority is false.
struct Authority {
  bool value = false;
};
bool authority(Res<Authority> a) { return a->value; }

TEST(States, ConditionMemoryPerRegistration) {
  App app;
  prepare(app);
  app.insert_resource(Authority{false});
  app.insert_state(GameState{Live{0, 0}});
  int evaluations = 0;
  // True at the first evaluation that finds Finished after one that did not, or after none. The
  // memory is a Local, so each registration has its own copy, while evaluations is shared by both.
  auto entered_finished = [&evaluations](const State<GameState>& state, Local<std::optional<GameState>> seen) {
    ++evaluations;
    bool entered = state->is<Finished>() && !(seen->has_value() && (*seen)->is<Finished>());
    *seen = state.get();
    return entered;
  };
  // authority comes first and stops the evaluation when false, so entered_finished neither counts
  // nor updates its memory; swapping them would use up the one true result while authority still
  // blocks the system.
  app.add_systems(FixedUpdate, system(record("fixed: start finished timer")).run_if(authority).run_if(entered_finished));
  app.add_systems(Update, system(record("frame: start finished timer")).run_if(authority).run_if(entered_finished));
  app.update(2);
  app.world().resource_mut<NextState<GameState>>()->set(GameState{Finished{TeamId::A}});
  app.update(2);
  EXPECT_EQ(evaluations, 0);
  EXPECT_TRUE(lines(app).empty());

  app.world().resource_mut<Authority>()->value = true;
  // Finished was entered earlier, but the memory is still empty, so both fire in the first of
  // these frames and stay quiet in the next two.
  app.update(3);
  EXPECT_EQ(lines(app), (std::vector<std::string>{"fixed: start finished timer", "frame: start finished timer"}));
}

}  // namespace
}  // namespace engine::testing
