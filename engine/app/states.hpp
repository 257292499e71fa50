#pragma once
// States in the app: StatesPlugin enables them, App::insert_state registers one with its initial
// value, and on_enter(value) / on_exit(value) name the schedules that run on a transition.
//
//   app.add_plugins(StatesPlugin{});
//   app.insert_state(ServerState::Loading);
//   app.add_systems(on_enter(ServerState::Loading), load_assets);
//
// The transition step runs once per frame, after pre-update and before the fixed steps. It takes
// every pending request first (requests made during the step wait for the next frame), enters
// each newly registered state's initial value (frame 1), then applies the requests, state types
// in registration order.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ecs/schedule.hpp"
#include "engine/ecs/state.hpp"
#include "engine/ecs/world.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace engine {

class App;

// Enables states (App::insert_state requires it).
struct StatesPlugin {
  void build(App&) {}
};

template <StateValue S>
struct OnEnter {
  S value;
};
template <StateValue S>
struct OnExit {
  S value;
};
template <StateValue S>
OnEnter<S> on_enter(S value) {
  return {std::move(value)};
}
template <StateValue S>
OnExit<S> on_exit(S value) {
  return {std::move(value)};
}

struct StateTransitions {
  template <class S>
  static void set(State<S>& state, S value) {
    state.value_ = std::move(value);
  }
};

namespace detail {

inline constexpr log::Logger state_logger{"engine::app::state"};

class StateSchedulesBase {
 public:
  virtual ~StateSchedulesBase() = default;
  virtual void initialize(World& world) = 0;
};

// The enter and exit schedules of one state type, keyed on the full value.
template <StateValue S>
class StateSchedules final : public StateSchedulesBase {
 public:
  Schedule& enter(const S& value) { return find_or_add(enter_, value, "OnEnter"); }
  Schedule& exit(const S& value) { return find_or_add(exit_, value, "OnExit"); }
  Schedule* find_enter(const S& value) { return find(enter_, value); }
  Schedule* find_exit(const S& value) { return find(exit_, value); }

  void initialize(World& world) override {
    for (auto& [value, schedule] : enter_) schedule.initialize(world);
    for (auto& [value, schedule] : exit_) schedule.initialize(world);
  }

 private:
  using List = std::vector<std::pair<S, Schedule>>;
  static Schedule* find(List& list, const S& value) {
    for (auto& [v, schedule] : list) {
      if (v == value) return &schedule;
    }
    return nullptr;
  }
  static Schedule& find_or_add(List& list, const S& value, std::string_view kind) {
    if (Schedule* s = find(list, value)) return *s;
    list.emplace_back(value, Schedule(fmt::format("{}({})", kind, debug_string(value))));
    return list.back().second;
  }

  List enter_;
  List exit_;
};

class StateDriverBase {
 public:
  virtual ~StateDriverBase() = default;
  virtual void take_request(World& world) = 0;
  virtual void enter_initial(World& world) = 0;
  virtual void apply_request(World& world) = 0;
  bool entered_initial = false;
};

template <StateValue S>
class StateDriver final : public StateDriverBase {
 public:
  explicit StateDriver(StateSchedules<S>& schedules) : schedules_(&schedules) {}

  void take_request(World& world) override {
    if (auto* next = world.resource_ptr<NextState<S>>()) taken_ = next->take();
  }
  void enter_initial(World& world) override {
    entered_initial = true;
    const State<S>* state = world.get_resource<State<S>>();
    if (!state) return;
    if (Schedule* enter = schedules_->find_enter(state->get())) enter->run(world);
  }
  void apply_request(World& world) override {
    if (!taken_) return;
    S next = std::move(*taken_);
    taken_.reset();
    Mut<State<S>> state = world.get_resource_mut<State<S>>();
    if (!state || state.get().get() == next) return;  // asking for the current value changes nothing
    S previous = state.get().get();
    StateTransitions::set(*state, next);
    state_logger.debug("{}: {} -> {}", type_name<S>(), debug_string(previous), debug_string(next));
    if (Schedule* exit = schedules_->find_exit(previous)) exit->run(world);
    if (Schedule* enter = schedules_->find_enter(next)) enter->run(world);
  }

 private:
  StateSchedules<S>* schedules_;
  std::optional<S> taken_;
};

}  // namespace detail
}  // namespace engine
