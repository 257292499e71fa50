#pragma once
// Run conditions: read-only systems that return bool. A registration may carry several; they
// are evaluated in the order attached, stopping at the first false. Each registration owns its
// condition instances, with their own memory (Local) and change ticks:
//
//   bool entered_finished_state(const State<GameState>& state, Local<std::optional<GameState>> seen);
//   app.add_systems(FixedUpdate, system(start_finished_timer).run_if(authority).run_if(entered_finished_state));
//
// Built in: resource_exists<T>(), resource_added<T>(), resource_changed<T>() (true at the first
// evaluation and after any write or replacement, even an equal one; false while absent), and the
// combinators not_(c), and_(a, b), or_(a, b). State conditions are in engine/ecs/state.hpp.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/ecs/resource.hpp"
#include "engine/ecs/system.hpp"

namespace engine {

class Condition {
 public:
  virtual ~Condition() = default;
  virtual void initialize(World& world) = 0;
  virtual bool evaluate(World& world) = 0;
};

template <class F>
class FunctionCondition final : public Condition {
  using Core = detail::SystemCore<F>;
  static_assert(std::is_same_v<typename Core::Output, bool>, "a run condition returns bool");
  static_assert(Core::Params::kReadOnly,
                "a run condition only reads: no Commands, ResMut, written query terms, EventWriter or NextState");

 public:
  explicit FunctionCondition(F f) : core_(std::move(f)) {}
  void initialize(World& world) override { core_.initialize(world, nullptr); }
  // A condition whose resource is absent is false.
  bool evaluate(World& world) override { return core_.ready(world) && core_.call(world); }

 private:
  Core core_;
};

template <class C>
struct NotCondition {
  C inner;
};
template <class A, class B>
struct AndCondition {
  A a;
  B b;
};
template <class A, class B>
struct OrCondition {
  A a;
  B b;
};

template <class C>
NotCondition<C> not_(C condition) {
  return {std::move(condition)};
}
// a, then b only when a is true.
template <class A, class B>
AndCondition<A, B> and_(A a, B b) {
  return {std::move(a), std::move(b)};
}
// a, then b only when a is false.
template <class A, class B>
OrCondition<A, B> or_(A a, B b) {
  return {std::move(a), std::move(b)};
}

template <class F>
std::unique_ptr<Condition> make_condition(F f) {
  return std::make_unique<FunctionCondition<F>>(std::move(f));
}

namespace detail {
class NotImpl final : public Condition {
 public:
  explicit NotImpl(std::unique_ptr<Condition> inner) : inner_(std::move(inner)) {}
  void initialize(World& world) override { inner_->initialize(world); }
  bool evaluate(World& world) override { return !inner_->evaluate(world); }

 private:
  std::unique_ptr<Condition> inner_;
};
template <bool kAnd>
class BinaryImpl final : public Condition {
 public:
  BinaryImpl(std::unique_ptr<Condition> a, std::unique_ptr<Condition> b) : a_(std::move(a)), b_(std::move(b)) {}
  void initialize(World& world) override {
    a_->initialize(world);
    b_->initialize(world);
  }
  bool evaluate(World& world) override {
    bool first = a_->evaluate(world);
    if (first != kAnd) return first;
    return b_->evaluate(world);
  }

 private:
  std::unique_ptr<Condition> a_, b_;
};
}  // namespace detail

template <class C>
std::unique_ptr<Condition> make_condition(NotCondition<C> c) {
  return std::make_unique<detail::NotImpl>(make_condition(std::move(c.inner)));
}
template <class A, class B>
std::unique_ptr<Condition> make_condition(AndCondition<A, B> c) {
  return std::make_unique<detail::BinaryImpl<true>>(make_condition(std::move(c.a)), make_condition(std::move(c.b)));
}
template <class A, class B>
std::unique_ptr<Condition> make_condition(OrCondition<A, B> c) {
  return std::make_unique<detail::BinaryImpl<false>>(make_condition(std::move(c.a)), make_condition(std::move(c.b)));
}

template <class T>
auto resource_exists() {
  return [](std::optional<Res<T>> r) { return r.has_value(); };
}
template <class T>
auto resource_added() {
  return [](std::optional<Res<T>> r) { return r && r->is_added(); };
}
template <class T>
auto resource_changed() {
  return [](std::optional<Res<T>> r) { return r && r->is_changed(); };
}

}  // namespace engine
