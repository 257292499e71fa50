// The action state as the fixed step sees it: one step of just-pressed and one of just-released
// per press, whatever the steps per frame, taps inside a frame, several bindings of one action,
// the keyboard held back, unbound actions, and the diffs with their idempotent replay.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/tests/test_action.hpp"

namespace engine::input {
namespace {

using testing::InputApp;
using testing::kFire;
using testing::kJump;
using testing::kMove;
using testing::TestAction;

// One character per fixed step for Jump: p just pressed, r just released, h held, . up.
struct StepLog {
  std::string steps;
};

// Adds one character per run, so the length of the log is also the number of fixed steps. The
// edges are asked before pressed, because a step that has just pressed the action also counts as
// pressed and would otherwise be logged as held.
void record_jump(Query<const ActionState<TestAction>&> states, ResMut<StepLog> log) {
  auto state = states.single();
  if (!state) return;
  const ActionState<TestAction>& s = *state;
  log->steps += s.just_pressed(kJump) ? 'p' : s.just_released(kJump) ? 'r' : s.pressed(kJump) ? 'h' : '.';
}

// The bindings the tests below rely on: Jump has a single key, Fire has two buttons on different
// devices, and Move has a key pad and a stick whose values can add up.
InputMap<TestAction> test_map() {
  InputMap<TestAction> map;
  (void)map.insert(kJump, KeyCode::Space);
  (void)map.insert(kFire, MouseButton::Left);
  (void)map.insert(kFire, GamepadButton::South);
  (void)map.insert_dual_axis(kMove, VirtualDPad::wasd());
  (void)map.insert_dual_axis(kMove, GamepadStick::left());
  return map;
}

// An app with one player entity that carries both the map and the state. The player must stay the
// only entity with an action state, since record_jump logs nothing when single() finds no unique
// match.
struct Fixture {
  InputApp input;
  Entity player;
  Fixture() {
    input.world().insert_resource(StepLog{});
    // Recording after the tick makes each character show the state of its own step, not of the
    // step before.
    input.app().add_systems(FixedUpdate, system(record_jump).after(tick_action_states<TestAction>));
    player = input.world().spawn(test_map(), ActionState<TestAction>{});
  }
  const ActionState<TestAction>& state() { return *input.world().get<ActionState<TestAction>>(player); }
  std::string& log() { return input.world().resource_ptr<StepLog>()->steps; }
};

// A frame: Space events before it ("d" down, "u" up, in order), then its steps.
struct Frame {
  std::string space;
  int steps;
};

// Edges wait for a step to show them and are spread over steps when several fall in one frame. In
// the tap with one step per frame, the step of the first frame shows p and the release waits for
// the next frame: p|r|. In the release and new press inside a frame, the three steps read r, p, h,
// so neither edge is lost.
TEST(ActionState, JustPressedAndJustReleasedLastOneFixedStepEach) {
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::string steps;  // per frame, '|' between frames
  };
  const std::vector<Case> cases = {
      {"held over frames of 3, 0 and 1 steps", {{"d", 3}, {"", 0}, {"", 1}, {"u", 2}}, "phh||h|r."},
      {"a tap inside a frame of 3 steps", {{"du", 3}, {"", 1}}, "pr.|."},
      {"a tap inside a frame of 1 step", {{"du", 1}, {"", 1}, {"", 1}}, "p|r|."},
      {"a tap inside a frame of no step", {{"du", 0}, {"", 2}}, "|pr"},
      {"a press in a frame of no step", {{"d", 0}, {"", 2}}, "|ph"},
      {"pressed and released over two frames of no step", {{"d", 0}, {"u", 0}, {"", 3}}, "||pr."},
      {"released and pressed again inside a frame", {{"d", 1}, {"ud", 3}, {"u", 1}}, "p|rph|r"},
      {"two taps inside one frame count once", {{"dudu", 4}, {"", 1}}, "pr..|."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    std::string seen;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      for (char e : c.frames[i].space) f.input.key(KeyCode::Space, e == 'd');
      // Cleared before each frame so that seen gets only this frame's steps. The bar is added even
      // when no step ran, which is why a frame of 0 steps shows up as two bars in a row.
      f.log().clear();
      f.input.frame(c.frames[i].steps);
      if (i > 0) seen += '|';
      seen += f.log();
    }
    EXPECT_EQ(seen, c.steps);
  }
}

// Fire is the union of its bindings: it is pressed while at least one of them is down, and its
// edges belong to the action, not to the single button.
TEST(ActionState, SeveralBindingsOfOneButtonActionPressItOnce) {
  Fixture f;
  // The gamepad has to arrive first, because values of an unknown gamepad are dropped.
  f.input.gamepad({Gamepad{7}, RawGamepadEvent::Connected{}});
  f.input.frame(1);
  f.input.mouse(MouseButton::Left, true);
  f.input.frame(1);
  EXPECT_TRUE(f.state().just_pressed(kFire));
  // The gamepad's South tapped while the mouse holds the action: no second press.
  f.input.gamepad({Gamepad{7}, RawGamepadEvent::Button{GamepadButton::South, 1.0f}});
  f.input.gamepad({Gamepad{7}, RawGamepadEvent::Button{GamepadButton::South, 0.0f}});
  f.input.frame(2);
  EXPECT_TRUE(f.state().pressed(kFire));
  EXPECT_FALSE(f.state().just_pressed(kFire));
  EXPECT_FALSE(f.state().just_released(kFire));
  // The mouse lets go while South is held: still pressed.
  f.input.gamepad({Gamepad{7}, RawGamepadEvent::Button{GamepadButton::South, 1.0f}});
  f.input.mouse(MouseButton::Left, false);
  f.input.frame(1);
  EXPECT_TRUE(f.state().pressed(kFire));
  EXPECT_FALSE(f.state().just_released(kFire));
}

// The bindings of Move are summed and then clamped for each axis by itself. D with the stick at
// (0.5, 0.5) sums to (1.5, 0.5) and gives (1, 0.5). W and D give (1, 1), so the pair is not
// shortened to length 1.
TEST(ActionState, DualAxisBindingsAddUpAndClamp) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    Vec2 stick;
    Vec2 expected;
  };
  const std::vector<Case> cases = {
      {"W", {KeyCode::W}, {}, {0.0f, 1.0f}},
      {"W and D", {KeyCode::W, KeyCode::D}, {}, {1.0f, 1.0f}},
      {"A and D cancel", {KeyCode::A, KeyCode::D}, {}, {0.0f, 0.0f}},
      {"S", {KeyCode::S}, {}, {0.0f, -1.0f}},
      {"a small stick deflection as reported", {}, {0.2f, -0.3f}, {0.2f, -0.3f}},
      {"stick and pad clamp to 1", {KeyCode::D}, {0.5f, 0.5f}, {1.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.input.gamepad({Gamepad{1}, RawGamepadEvent::Connected{}});
    // Sent for the cases without a stick too, where both values are 0 and add nothing to the keys.
    f.input.gamepad({Gamepad{1}, RawGamepadEvent::Axis{GamepadAxis::LeftStickX, c.stick.x}});
    f.input.gamepad({Gamepad{1}, RawGamepadEvent::Axis{GamepadAxis::LeftStickY, c.stick.y}});
    for (KeyCode k : c.keys) f.input.key(k, true);
    f.input.frame(1);
    EXPECT_FLOAT_EQ(f.state().axis_pair(kMove).x, c.expected.x);
    EXPECT_FLOAT_EQ(f.state().axis_pair(kMove).y, c.expected.y);
  }
}

// Holding back works key by key. A key that is down while the keyboard is taken counts as up until
// it is physically released, even after the keyboard is given back; otherwise closing a text field
// would make the player walk or jump.
TEST(ActionState, KeysHeldBackWhileSomethingElseHasTheKeyboard) {
  Fixture f;
  f.input.key(KeyCode::W, true);
  f.input.frame(1);
  EXPECT_EQ(f.state().axis_pair(kMove), (Vec2{0.0f, 1.0f}));
  // A text field takes the keyboard: W no longer walks, typed keys press nothing.
  f.input.world().resource_ptr<KeyboardCapture>()->text_field = true;
  f.input.key(KeyCode::Space, true);
  f.input.frame(1);
  EXPECT_EQ(f.state().axis_pair(kMove), Vec2::zero());
  EXPECT_FALSE(f.state().pressed(kJump));
  // Given back: keys still down stay held back until they come up.
  f.input.world().resource_ptr<KeyboardCapture>()->text_field = false;
  f.input.frame(1);
  EXPECT_EQ(f.state().axis_pair(kMove), Vec2::zero());
  EXPECT_FALSE(f.state().pressed(kJump));
  f.input.key(KeyCode::Space, false);
  f.input.frame(1);
  f.input.key(KeyCode::Space, true);
  f.input.frame(1);
  EXPECT_TRUE(f.state().just_pressed(kJump));
  // W has been down since the first frame and never came up, so it is still held back although
  // Space already works again.
  EXPECT_EQ(f.state().axis_pair(kMove), Vec2::zero());
  // The mouse is not held back.
  f.input.world().resource_ptr<KeyboardCapture>()->text_field = true;
  f.input.mouse(MouseButton::Left, true);
  f.input.frame(1);
  EXPECT_TRUE(f.state().just_pressed(kFire));
}

// Unlike text_field, which stays until someone clears it, requested is reset by the frame that
// used it, so a screen has to ask again in every frame. The Space pressed meanwhile needs a
// release and a new press before it makes Jump.
TEST(ActionState, AScreenThatAsksForTheKeysHasThemForTheFrameItAsks) {
  Fixture f;
  f.input.world().resource_ptr<KeyboardCapture>()->requested = true;
  f.input.key(KeyCode::Space, true);
  f.input.frame(1);
  EXPECT_FALSE(f.state().pressed(kJump));
  EXPECT_FALSE(f.input.world().resource<KeyboardCapture>().requested);  // asked for one frame only
  f.input.key(KeyCode::Space, false);
  f.input.frame(1);
  f.input.key(KeyCode::Space, true);
  f.input.frame(1);
  EXPECT_TRUE(f.state().just_pressed(kJump));
}

TEST(ActionState, AnActionThatLosesItsBindingsIsReleased) {
  Fixture f;
  f.input.key(KeyCode::Space, true);
  f.input.key(KeyCode::D, true);
  f.input.frame(1);
  ASSERT_TRUE(f.state().pressed(kJump));
  InputMap<TestAction> without_keys;
  (void)without_keys.insert(kFire, MouseButton::Left);
  // Replaces the player's map while Space and D are still down. Without a binding there is no key
  // event left to end the actions, so the missing binding itself must release Jump and bring Move
  // to zero.
  f.input.world().insert(f.player, without_keys);
  f.input.frame(1);
  EXPECT_TRUE(f.state().just_released(kJump));
  EXPECT_EQ(f.state().axis_pair(kMove), Vec2::zero());
}

// A diff sets a state and does not toggle it, so applying it to a state that already agrees leaves
// everything equal, pending edges included. An edge becomes visible with the next tick_fixed and
// is gone after the one that follows.
TEST(ActionDiffs, ReplayingIsIdempotent) {
  ActionState<TestAction> state;
  state.press(kJump);
  state.tick_fixed();
  ASSERT_TRUE(state.just_pressed(kJump));
  // The press comes back as a diff: nothing changes, nothing new to see.
  const ActionState<TestAction> before = state;
  apply_diff(state, ActionDiff<TestAction>::pressed(kJump));
  EXPECT_EQ(state, before);
  state.tick_fixed();
  EXPECT_TRUE(state.pressed(kJump));
  EXPECT_FALSE(state.just_pressed(kJump));
  apply_diff(state, ActionDiff<TestAction>::released(kJump));
  const ActionState<TestAction> released = state;
  apply_diff(state, ActionDiff<TestAction>::released(kJump));
  EXPECT_EQ(state, released);
  state.tick_fixed();
  EXPECT_TRUE(state.just_released(kJump));
  state.tick_fixed();
  EXPECT_FALSE(state.just_released(kJump));
  EXPECT_FALSE(state.pressed(kJump));
  // An axis pair has no edges, so the new value can be read at once, without a tick.
  apply_diff(state, ActionDiff<TestAction>::axis_pair_changed(kMove, {0.5f, -1.0f}));
  EXPECT_EQ(state.axis_pair(kMove), (Vec2{0.5f, -1.0f}));
}

struct DiffLog {
  std::vector<ActionDiffEvent<TestAction>> events;
};
void collect_diffs(EventReader<ActionDiffEvent<TestAction>> diffs, ResMut<DiffLog> log) {
  for (const auto& e : diffs.read()) log->events.push_back(e);
}

TEST(ActionDiffs, OneEventPerChangedEntityAfterTheUpdate) {
  Fixture f;
  f.input.app().add_event<ActionDiffEvent<TestAction>>();
  f.input.world().insert_resource(DiffLog{});
  // The chain makes the collector run after the generator, so the diffs of a frame are in the log
  // when that frame returns.
  f.input.app().add_systems(PostUpdate, chain(generate_action_diffs<TestAction>, collect_diffs));
  auto& log = f.input.world().resource_ptr<DiffLog>()->events;

  f.input.key(KeyCode::Space, true);
  f.input.key(KeyCode::D, true);
  f.input.frame(1);
  using Diff = ActionDiff<TestAction>;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].owner, f.player);
  // Both changes come in one event for the player, the button before the axis pair.
  EXPECT_EQ(log[0].diffs, (std::vector<Diff>{Diff::pressed(kJump), Diff::axis_pair_changed(kMove, {1.0f, 0.0f})}));
  log.clear();
  f.input.frame(1);  // nothing changed
  EXPECT_TRUE(log.empty());
  f.input.key(KeyCode::Space, false);
  // No fixed step runs in this frame, yet the release is reported: the diffs follow the frame's
  // update, not the steps.
  f.input.frame(0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].diffs, (std::vector<Diff>{Diff::released(kJump)}));
}

}  // namespace
}  // namespace engine::input
