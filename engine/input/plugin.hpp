#pragma once
// The input-mapping layer for one action type: each frame the devices drive the action state of
// every entity that has an input map, and each fixed step shows the queued changes to the fixed
// step's systems.
//
//   app.add_plugins(InputManagerPlugin<MyAction>{});      // adds InputPlugin (the devices) too
//   commands.entity(player).insert(InputMap<MyAction>{...}, ActionState<MyAction>{});
//   void jump(Query<const ActionState<MyAction>&> s) { if (s.single()->just_pressed(Jump{})) ... }
//   app.add_systems(FixedUpdate, system(jump).after(engine::input::tick_action_states<MyAction>));
//
// Several bindings of one button action: the action is pressed while any of them is. Several
// dual-axis bindings: their values add up, each axis clamped to -1..1. A stick reads the gamepad
// that has it furthest from rest. Actions that lose their last binding are released.

#include <algorithm>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/action_diff.hpp"
#include "engine/input/action_state.hpp"
#include "engine/input/devices.hpp"
#include "engine/input/input_map.hpp"

namespace engine::input {

// The devices as the bindings read them.
struct DeviceView {
  KeyboardView keys;
  const ButtonInput<MouseButton>& mouse;
  const Gamepads& gamepads;
};

// One button binding this frame.
struct ButtonReading {
  bool pressed = false;          // down now
  bool tapped = false;           // went down and came up inside the frame
  bool pressed_again = false;    // came up and went down again inside the frame
  bool held_throughout = false;  // down for the whole frame
};
ButtonReading read_button(const DeviceView& devices, const ButtonBinding& binding);
Vec2 read_dual_axis(const DeviceView& devices, const DualAxisBinding& binding);

// The action's new frame view from its bindings (see ActionState for how the changes queue).
template <Actionlike A>
void update_action(ActionState<A>& state, const typename InputMap<A>::Entry& bindings, const DeviceView& devices) {
  if (bindings.action.input_kind() == InputKind::DualAxis) {
    Vec2 sum = Vec2::zero();
    for (const DualAxisBinding& b : bindings.dual_axes) sum += read_dual_axis(devices, b);
    sum.x = std::clamp(sum.x, -1.0f, 1.0f);
    sum.y = std::clamp(sum.y, -1.0f, 1.0f);
    state.set_axis_pair(bindings.action, sum);
    return;
  }
  ButtonReading any;
  for (const ButtonBinding& b : bindings.buttons) {
    ButtonReading r = read_button(devices, b);
    any.pressed |= r.pressed;
    any.tapped |= r.tapped;
    any.pressed_again |= r.pressed_again;
    any.held_throughout |= r.held_throughout;
  }
  const bool before = state.frame_pressed(bindings.action);
  if (!before && any.pressed) {
    state.press(bindings.action);
  } else if (before && !any.pressed) {
    state.release(bindings.action);
  } else if (!before && any.tapped) {
    state.tap(bindings.action);
  } else if (before && any.pressed_again && !any.held_throughout) {
    state.press_again(bindings.action);
  }
}

// PreUpdate, after update_devices: every mapped entity's action state from the devices.
template <Actionlike A>
void update_action_states(Res<ButtonInput<KeyCode>> keys, Res<SwallowedKeys> swallowed, Res<ButtonInput<MouseButton>> mouse,
                          Res<Gamepads> gamepads, Query<const InputMap<A>&, ActionState<A>&> states) {
  const DeviceView devices{KeyboardView(*keys, swallowed->keys), *mouse, *gamepads};
  for (auto [map, state_ref] : states) {
    ActionState<A>& state = *state_ref;
    for (const auto& entry : map.entries()) update_action(state, entry, devices);
    // Actions the map no longer binds rest.
    std::vector<A> unbound;
    for (const auto& entry : state.entries()) {
      bool mapped = false;
      for (const auto& m : map.entries()) mapped = mapped || m.action == entry.action;
      if (!mapped) unbound.push_back(entry.action);
    }
    for (const A& action : unbound) {
      state.release(action);
      state.set_axis_pair(action, Vec2::zero());
    }
  }
}

// The start of each fixed step (order the step's readers after it).
template <Actionlike A>
void tick_action_states(Query<ActionState<A>&> states) {
  for (Mut<ActionState<A>> state : states) state->tick_fixed();
}

// The mapping layer for A in the client's form: local devices drive the action states.
template <Actionlike A>
struct InputManagerPlugin {
  void build(App& app) {
    if (!app.is_plugin_added<InputPlugin>()) app.add_plugins(InputPlugin{});
    app.add_systems(PreUpdate, system(update_action_states<A>).after(update_devices));
    app.add_systems(FixedUpdate, tick_action_states<A>);
  }
};

}  // namespace engine::input
