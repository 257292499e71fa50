#pragma once
// Schedules: ordered lists of systems, run one after the other (single-threaded, deterministic).
//
//   app.add_systems(FixedUpdate, chain(a, b, group(c, d).run_if(cond), e).run_if(other));
//   app.add_systems(Update, system(f).after(g).run_if(in_state(AppState::Menu)));
//
// Order: systems run in registration order unless edges say otherwise. chain(...) runs its
// elements in order and applies the finished element's commands before the next element runs;
// after()/before() name other systems by their function and only order (an edge to a system not
// in this schedule is ignored); after_applied() also applies their commands before this one runs,
// so it sees what they spawned. All remaining commands apply at the end of the run, in run order.
//
// Conditions: run_if on a system is checked before it runs; several form a short-circuit AND in
// attach order. run_if on a group or chain is evaluated once per run, before its first member;
// while it is false no member runs or evaluates its own conditions.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/condition.hpp"
#include "engine/ecs/system.hpp"

namespace engine {

// Names a system by its function, for before/after edges: a function pointer by its address, a
// lambda or function object by its type.
struct SystemKey {
  TypeId type = 0;
  std::uintptr_t function = 0;
  friend bool operator==(const SystemKey&, const SystemKey&) = default;
  friend auto operator<=>(const SystemKey&, const SystemKey&) = default;
};

template <class F>
SystemKey system_key(const F& f) {
  using Fn = std::decay_t<F>;
  if constexpr (std::is_pointer_v<Fn>) {
    return {type_id<Fn>(), reinterpret_cast<std::uintptr_t>(f)};
  } else {
    return {type_id<Fn>(), 0};
  }
}

// One registration (a system) or a set of them (a group or a chain), with conditions and edges.
class SystemConfigs {
 public:
  // A single system (implicit, so a plain function can stand where a registration is expected).
  template <SystemFunction F>
  SystemConfigs(F&& f) : key_(system_key(f)), system_(make_system(std::forward<F>(f))) {}

  // Adds a run condition (a bool-returning read-only function, in_state(...), not_(...), ...).
  template <class C>
  SystemConfigs&& run_if(C condition) && {
    conditions_.push_back(make_condition(std::move(condition)));
    return std::move(*this);
  }
  // Runs after / before every registration of the named systems in the same schedule.
  template <class... G>
  SystemConfigs&& after(const G&... systems) && {
    (after_.push_back(system_key(systems)), ...);
    return std::move(*this);
  }
  // As after(), and the commands they queued are applied before this registration runs.
  template <class... G>
  SystemConfigs&& after_applied(const G&... systems) && {
    (after_.push_back(system_key(systems)), ...);
    (after_applied_.push_back(system_key(systems)), ...);
    return std::move(*this);
  }
  template <class... G>
  SystemConfigs&& before(const G&... systems) && {
    (before_.push_back(system_key(systems)), ...);
    return std::move(*this);
  }
  // Gives the system's Local<T> parameter (T exactly) an initial value; one no Local takes fails the build.
  template <class T>
  SystemConfigs&& with_local(T value) && {
    seeds_.push_back(LocalSeed{type_id<T>(), type_name<T>(), std::make_shared<T>(std::move(value))});
    return std::move(*this);
  }

  template <class... S>
  static SystemConfigs set(bool chained, S&&... members);

 private:
  friend class Schedule;
  SystemConfigs() = default;

  SystemKey key_;
  std::unique_ptr<System> system_;  // null for a set
  std::vector<SystemConfigs> members_;
  bool chained_ = false;
  std::vector<std::unique_ptr<Condition>> conditions_;
  std::vector<SystemKey> after_;
  std::vector<SystemKey> after_applied_;
  std::vector<SystemKey> before_;
  std::vector<LocalSeed> seeds_;
};

template <class S>
SystemConfigs into_configs(S&& s) {
  if constexpr (std::is_same_v<std::remove_cvref_t<S>, SystemConfigs>) {
    return std::move(s);
  } else {
    return SystemConfigs(std::forward<S>(s));
  }
}

template <class... S>
SystemConfigs SystemConfigs::set(bool chained, S&&... members) {
  SystemConfigs configs;
  configs.chained_ = chained;
  (configs.members_.push_back(into_configs(std::forward<S>(members))), ...);
  return configs;
}

// A system registration, to attach conditions and edges to.
template <SystemFunction F>
SystemConfigs system(F&& f) {
  return SystemConfigs(std::forward<F>(f));
}
// Members in no particular order among themselves.
template <class... S>
SystemConfigs group(S&&... members) {
  return SystemConfigs::set(false, std::forward<S>(members)...);
}
// Members in the listed order, each one's commands applied before the next runs.
template <class... S>
SystemConfigs chain(S&&... members) {
  return SystemConfigs::set(true, std::forward<S>(members)...);
}

class Schedule {
 public:
  explicit Schedule(std::string name);
  Schedule(Schedule&&) noexcept;
  Schedule& operator=(Schedule&&) noexcept;
  ~Schedule();

  const std::string& name() const { return name_; }
  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }

  void add(SystemConfigs configs);

  // Orders the systems and initialises new ones; run() does it when needed. Throws BuildError
  // (ordering cycle, unregistered event, ...).
  void initialize(World& world);
  void run(World& world);

 private:
  struct Node;
  struct GroupCondition;
  // One system in run order with what its run needs, kept side by side so that a run walks one
  // array: ranges into sync_ (systems whose commands apply first), step_groups_ and conditions_.
  struct Step {
    System* system;
    uint32_t sync_begin, sync_end;
    uint32_t groups_begin, groups_end;
    uint32_t conditions_begin, conditions_end;
    bool deferred;  // the system may queue commands
  };

  std::vector<std::size_t> flatten(SystemConfigs& configs, const std::vector<uint32_t>& groups,
                                   const std::vector<SystemKey>& after, const std::vector<SystemKey>& after_applied,
                                   const std::vector<SystemKey>& before);
  bool groups_allow(const Step& step, World& world);

  std::string name_;
  std::vector<std::unique_ptr<Node>> nodes_;  // registration order
  std::vector<GroupCondition> groups_;
  std::vector<Node*> order_;     // run order
  std::vector<Node*> deferred_;  // run order, only those that queue commands
  std::vector<Step> steps_;      // run order
  std::vector<System*> sync_;
  std::vector<uint32_t> step_groups_;
  std::vector<Condition*> conditions_;
  // The systems that queued commands since their queues were last applied, in run order.
  std::vector<System*> queued_;
  std::vector<uint8_t> verdicts_;  // by group: kUnknown, kTrue or kFalse for this run
  bool dirty_ = false;
};

}  // namespace engine
