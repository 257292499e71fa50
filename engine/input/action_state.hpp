#pragma once
// Action states: which actions are pressed and what value each dual-axis action has, kept on the
// entity that carries the input map.
//
// Two views of one state:
//   the frame's view  what the devices (or applied diffs) say at this frame: frame_pressed(),
//                     axis_pair(); written in PreUpdate by update_action_states.
//   the fixed view    what the fixed step sees: pressed(), just_pressed(), just_released().
//
// Every press and release of the frame's view is queued, in order, for the fixed view, and each
// fixed step (tick_fixed, at the start of the step) takes at most one change per action. So an
// action is just pressed in exactly one fixed step and just released in exactly one, whatever the
// number of steps per frame: a frame of three steps sees the press in its first step only, a
// frame of no step leaves the change queued for the next step that runs, and a tap that starts and
// ends inside one frame is pressed in one step and released in the next.
//
// Pressing a pressed action or releasing a released one changes nothing.

#include <cstddef>
#include <deque>
#include <vector>

#include "engine/input/input_map.hpp"
#include "engine/math/vec.hpp"

namespace engine::input {

template <class A>
class ActionState {
  static_assert(Actionlike<A>, "an action is copyable, comparable, printable and says its input_kind()");

 public:
  // At most this many changes wait per action; older ones are dropped (a stall of many seconds).
  static constexpr std::size_t kMaxQueued = 32;

  struct ActionData {
    bool frame_pressed = false;
    bool pressed = false;  // fixed view
    bool just_pressed = false;
    bool just_released = false;
    Vec2 axis_pair = Vec2::zero();
    std::deque<bool> queued;  // changes not yet seen by a fixed step: true a press, false a release

    bool operator==(const ActionData&) const = default;
  };
  struct Entry {
    A action;
    ActionData data;
    bool operator==(const Entry&) const = default;
  };

  // ---- The fixed step's view ----
  bool pressed(const A& action) const { return with(action, &ActionData::pressed); }
  bool just_pressed(const A& action) const { return with(action, &ActionData::just_pressed); }
  bool just_released(const A& action) const { return with(action, &ActionData::just_released); }
  // The just-pressed actions, in this state's order.
  std::vector<A> get_just_pressed() const {
    std::vector<A> out;
    for (const Entry& e : entries_) {
      if (e.data.just_pressed) out.push_back(e.action);
    }
    return out;
  }

  // ---- The frame's view ----
  bool frame_pressed(const A& action) const { return with(action, &ActionData::frame_pressed); }
  Vec2 axis_pair(const A& action) const {
    const Entry* e = find(action);
    return e ? e->data.axis_pair : Vec2::zero();
  }

  // Presses the action unless it is pressed.
  void press(const A& action) {
    ActionData& d = data(action);
    if (d.frame_pressed) return;
    d.frame_pressed = true;
    queue(d, true);
  }
  // Releases the action unless it is released.
  void release(const A& action) {
    ActionData& d = data(action);
    if (!d.frame_pressed) return;
    d.frame_pressed = false;
    queue(d, false);
  }
  // A press and a release inside one frame, on a released action.
  void tap(const A& action) {
    ActionData& d = data(action);
    if (d.frame_pressed) return;
    queue(d, true);
    queue(d, false);
  }
  // A release and a press inside one frame, on a pressed action.
  void press_again(const A& action) {
    ActionData& d = data(action);
    if (!d.frame_pressed) return;
    queue(d, false);
    queue(d, true);
  }
  void set_axis_pair(const A& action, Vec2 value) { data(action).axis_pair = value; }

  // The start of a fixed step: each action takes its next queued change.
  void tick_fixed() {
    for (Entry& e : entries_) {
      ActionData& d = e.data;
      d.just_pressed = false;
      d.just_released = false;
      while (!d.queued.empty()) {
        const bool down = d.queued.front();
        d.queued.pop_front();
        if (down == d.pressed) continue;  // nothing to see
        d.pressed = down;
        (down ? d.just_pressed : d.just_released) = true;
        break;
      }
    }
  }

  const std::vector<Entry>& entries() const { return entries_; }
  bool operator==(const ActionState&) const = default;

 private:
  static void queue(ActionData& d, bool down) {
    d.queued.push_back(down);
    if (d.queued.size() > kMaxQueued) d.queued.pop_front();
  }
  const Entry* find(const A& action) const {
    for (const Entry& e : entries_) {
      if (e.action == action) return &e;
    }
    return nullptr;
  }
  bool with(const A& action, bool ActionData::*flag) const {
    const Entry* e = find(action);
    return e && e->data.*flag;
  }
  ActionData& data(const A& action) {
    for (Entry& e : entries_) {
      if (e.action == action) return e.data;
    }
    entries_.push_back(Entry{action, {}});
    return entries_.back().data;
  }

  std::vector<Entry> entries_;
};

}  // namespace engine::input
