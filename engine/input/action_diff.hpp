#pragma once
// Action diffs: the changes of an entity's action state, as events. generate_action_diffs (after
// the update) compares each action state's frame view with what it saw last time and writes one
// ActionDiffEvent per entity that changed, owned by that entity; apply_diff replays a change on
// another state. Replaying is idempotent: pressing a pressed action or releasing a released one
// changes nothing, so a diff that comes back to the state it came from never presses twice.

#include <map>
#include <optional>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/input/action_state.hpp"

namespace engine::input {

template <Actionlike A>
struct ActionDiff {
  enum class Kind : uint8_t { Pressed, Released, AxisPairChanged };
  Kind kind = Kind::Pressed;
  A action;
  Vec2 axis_pair = Vec2::zero();  // AxisPairChanged only

  static ActionDiff pressed(A a) { return {Kind::Pressed, std::move(a), Vec2::zero()}; }
  static ActionDiff released(A a) { return {Kind::Released, std::move(a), Vec2::zero()}; }
  static ActionDiff axis_pair_changed(A a, Vec2 v) { return {Kind::AxisPairChanged, std::move(a), v}; }
  bool operator==(const ActionDiff&) const = default;
};

template <Actionlike A>
struct ActionDiffEvent {
  std::optional<Entity> owner;
  std::vector<ActionDiff<A>> diffs;
  bool operator==(const ActionDiffEvent&) const = default;
};

template <Actionlike A>
void apply_diff(ActionState<A>& state, const ActionDiff<A>& diff) {
  switch (diff.kind) {
    case ActionDiff<A>::Kind::Pressed:
      state.press(diff.action);
      break;
    case ActionDiff<A>::Kind::Released:
      state.release(diff.action);
      break;
    case ActionDiff<A>::Kind::AxisPairChanged:
      state.set_axis_pair(diff.action, diff.axis_pair);
      break;
  }
}

template <Actionlike A>
struct SeenActionStates {
  struct Seen {
    A action;
    bool pressed = false;
    Vec2 axis_pair;
  };
  std::map<Entity, std::vector<Seen>> by_entity;
};

// After the update: one event per entity whose action state changed since the last run. An
// entity seen for the first time is compared with a state where nothing is pressed.
template <Actionlike A>
void generate_action_diffs(Query<Entity, const ActionState<A>&> states, EventWriter<ActionDiffEvent<A>> diffs,
                           Local<SeenActionStates<A>> seen) {
  std::map<Entity, std::vector<typename SeenActionStates<A>::Seen>> now;
  for (auto [entity, state] : states) {
    auto& previous = seen->by_entity[entity];
    auto& current = now[entity];
    ActionDiffEvent<A> event{entity, {}};
    for (const auto& entry : state.entries()) {
      bool was_pressed = false;
      Vec2 was_axis = Vec2::zero();
      for (const auto& p : previous) {
        if (p.action == entry.action) {
          was_pressed = p.pressed;
          was_axis = p.axis_pair;
        }
      }
      if (entry.data.frame_pressed != was_pressed) {
        event.diffs.push_back(entry.data.frame_pressed ? ActionDiff<A>::pressed(entry.action)
                                                       : ActionDiff<A>::released(entry.action));
      }
      if (!(entry.data.axis_pair == was_axis)) {
        event.diffs.push_back(ActionDiff<A>::axis_pair_changed(entry.action, entry.data.axis_pair));
      }
      current.push_back({entry.action, entry.data.frame_pressed, entry.data.axis_pair});
    }
    if (!event.diffs.empty()) diffs.send(std::move(event));
  }
  seen->by_entity = std::move(now);
}

}  // namespace engine::input
