#pragma once
// States: a current value that systems and conditions read, and a pending next value that
// systems request. The app's transition step (once per frame, before the fixed steps) applies
// the last request of the frame: it sets the current value, runs the old value's exit schedule,
// then the new value's enter schedule. Requesting the current value changes nothing.
//
// A state type is any copyable, equality-comparable type with a debug text (engine/fmt/debug.hpp):
// a plain enum described with engine/reflect, or an engine::reflect::Enum<...> whose variants
// carry data (Live(1, 0) and Live(2, 0) are different values).
//
//   void check_player_count(const State<GameState>& state, NextState<GameState>& next) { next.set(...); }
//   app.add_systems(FixedUpdate, system(check_player_count).run_if(in_state(GameState{Waiting{}})));

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/ecs/resource.hpp"
#include "engine/ecs/system_param.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

template <class S>
concept StateValue = std::copyable<S> && std::equality_comparable<S>;

struct StateTransitions;  // the app's transition step: the only writer of State<S>

template <StateValue S>
class State {
 public:
  explicit State(S value) : value_(std::move(value)) {}
  const S& get() const { return value_; }
  const S& operator*() const { return value_; }
  const S* operator->() const { return &value_; }
  friend bool operator==(const State& a, const S& b) { return a.value_ == b; }

 private:
  friend struct StateTransitions;
  S value_;
};

template <StateValue S>
class NextState {
 public:
  NextState() = default;
  NextState(const NextState&) = delete;  // take it by reference: NextState<S>&
  NextState& operator=(const NextState&) = delete;
  NextState(NextState&&) = default;
  NextState& operator=(NextState&&) = default;

  // Requests a value for the next transition step; the last request wins.
  void set(S value) { pending_ = std::move(value); }
  const std::optional<S>& pending() const { return pending_; }
  std::optional<S> take() { return std::exchange(pending_, std::nullopt); }

 private:
  std::optional<S> pending_;
};

template <StateValue S>
struct SystemParam<State<S>> {
  using State = TypeId;
  static constexpr bool read_only = true;
  static State init(World&, SystemInit&) { return type_id<engine::State<S>>(); }
  static std::optional<std::string_view> missing(State id, World& world) {
    return world.resource_slot(id) ? std::nullopt : std::optional{type_name<engine::State<S>>()};
  }
  static const engine::State<S>& fetch(State id, World& world, const SystemTicks&, const RunContext&) {
    return *world.resource_ptr<engine::State<S>>(id);
  }
};

template <StateValue S>
struct SystemParam<NextState<S>> {
  using State = TypeId;
  static constexpr bool read_only = false;
  static State init(World&, SystemInit&) { return type_id<NextState<S>>(); }
  static std::optional<std::string_view> missing(State id, World& world) {
    return world.resource_slot(id) ? std::nullopt : std::optional{type_name<NextState<S>>()};
  }
  static NextState<S>& fetch(State id, World& world, const SystemTicks&, const RunContext&) {
    return *world.resource_ptr<NextState<S>>(id);
  }
};

// True while the state's current value equals `value`; false when the type is not registered.
template <StateValue S>
auto in_state(S value) {
  return [value = std::move(value)](std::optional<Res<State<S>>> state) { return state && (*state)->get() == value; };
}
// True while the current value differs from `value`; false when the type is not registered.
template <StateValue S>
auto not_in_state(S value) {
  return [value = std::move(value)](std::optional<Res<State<S>>> state) { return state && !((*state)->get() == value); };
}

}  // namespace engine
