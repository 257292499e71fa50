#pragma once
// Observers: functions that run when an event of their type is triggered. The first parameter is
// Trigger<E>; the others are ordinary system parameters. Observers run with exclusive access to
// the world, one after the other, and their commands apply as soon as each returns.
//
//   app.add_observer([](Trigger<ClientConnected> trigger, Commands commands) { ... });
//   commands.entity(request).observe([slot](Trigger<HttpResponse> reply, ResMut<Lobby> lobby) { ... });
//
// Triggers from systems (commands.trigger) run where the system's commands apply; triggers from
// exclusive code (world.trigger) run at once.

#include <memory>
#include <utility>

#include "engine/ecs/system.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

template <class E>
class Trigger {
 public:
  Trigger(E& event, Entity target) : event_(&event), target_(target) {}
  const E& event() const { return *event_; }
  E& event_mut() const { return *event_; }
  const E* operator->() const { return event_; }
  const E& operator*() const { return *event_; }
  // The entity the trigger was aimed at; null for a global trigger.
  Entity target() const { return target_; }

 private:
  E* event_;
  Entity target_;
};

template <class E>
struct SystemParam<Trigger<E>> {
  struct State {};
  static constexpr bool read_only = true;
  static State init(World&, SystemInit&) { return {}; }
  static Trigger<E> fetch(State&, World&, const SystemTicks&, const RunContext& context) {
    return Trigger<E>(*static_cast<E*>(context.event), context.target);
  }
};

template <class F, class E>
class FunctionObserver final : public ObserverBase {
  using Core = detail::SystemCore<F>;
  static_assert(std::is_void_v<typename Core::Output>, "an observer returns void");

 public:
  explicit FunctionObserver(F f) : ObserverBase(type_id<E>()), core_(std::move(f)) {}

  void initialize(World& world) override { core_.initialize(world, nullptr); }
  void run(World& world, void* event, Entity target) override {
    if (!core_.ready(world)) return;
    core_.call(world, RunContext{event, target});
    if constexpr (Core::Params::kDeferred) core_.apply(world);
  }

 private:
  Core core_;
};

namespace detail {
template <class List>
struct FirstArg;
template <class First, class... Rest>
struct FirstArg<TypeList<First, Rest...>> {
  using type = std::remove_cvref_t<First>;
};
template <class T>
struct TriggerEvent {
  static_assert(sizeof(T) == 0, "an observer's first parameter is Trigger<E>");
};
template <class E>
struct TriggerEvent<Trigger<E>> {
  using type = E;
};
}  // namespace detail

template <class F>
std::shared_ptr<ObserverBase> make_observer(F observer) {
  using Fn = std::decay_t<F>;
  using E = typename detail::TriggerEvent<typename detail::FirstArg<typename detail::FunctionTraits<Fn>::Args>::type>::type;
  return std::make_shared<FunctionObserver<Fn, E>>(std::move(observer));
}

// Registers a global observer (runs for every trigger of its event type, in registration order).
template <class F>
void add_observer(World& world, F observer) {
  world.add_observer(make_observer(std::move(observer)));
}

}  // namespace engine
