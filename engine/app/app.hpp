#pragma once
// The app: a world, the frame's schedules, plugins, states and the main loop.
//
//   App app;
//   app.add_plugins(StatesPlugin{}, GamePlugin{});
//   app.add_systems(FixedUpdate, chain(apply_movement, detect_collisions));
//   return app.run().code;
//
// One update runs, in order: pre-startup and startup (first update only), the clocks, the event
// update, first, pre-update, the state transitions, the fixed steps (0..n), update, post-update,
// last, then the exit check. Commands apply at the end of each schedule run.
//
// Plugins are small structs with build(App&), and optionally finish(App&) and cleanup(App&).
// Adding one builds it at once; a plugin may add others, which build immediately. Adding a
// plugin type twice is a BuildError naming it. Before the first update the finish hooks run in
// add order, then the cleanup hooks, then every system is prepared (a system using an
// unregistered event type fails the build there).

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/app/exit.hpp"
#include "engine/app/states.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace engine {

enum class CoreSchedule : uint8_t { PreStartup, Startup, First, PreUpdate, FixedUpdate, Update, PostUpdate, Last };

struct ScheduleLabel {
  CoreSchedule id;
};
inline constexpr ScheduleLabel PreStartup{CoreSchedule::PreStartup};
inline constexpr ScheduleLabel Startup{CoreSchedule::Startup};
inline constexpr ScheduleLabel First{CoreSchedule::First};
inline constexpr ScheduleLabel PreUpdate{CoreSchedule::PreUpdate};
inline constexpr ScheduleLabel FixedUpdate{CoreSchedule::FixedUpdate};
inline constexpr ScheduleLabel Update{CoreSchedule::Update};
inline constexpr ScheduleLabel PostUpdate{CoreSchedule::PostUpdate};
inline constexpr ScheduleLabel Last{CoreSchedule::Last};

class App;

template <class P>
concept Plugin = std::is_class_v<P> && requires(P& p, App& app) { p.build(app); };

// Runs the app's loop until an exit is requested and returns the exit.
using Runner = std::function<AppExit(App&)>;

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  World& world() { return world_; }

  // ---- Plugins --------------------------------------------------------------------------------

  // Adds and builds plugins in the given order.
  template <Plugin... P>
  App& add_plugins(P... plugins) {
    (add_plugin(std::move(plugins)), ...);
    return *this;
  }
  template <Plugin P>
  bool is_plugin_added() const {
    for (const auto& entry : plugins_) {
      if (entry.type == type_id<P>()) return true;
    }
    return false;
  }
  // Whether a plugin of that kind is added. A plugin template whose instances differ only in a
  // parameter (a run condition, say) names its kind, `using Kind = MyPluginKind;`, so that any of
  // them is found; a plugin that names none is its own kind.
  template <class Kind>
  bool is_plugin_kind_added() const {
    for (const auto& entry : plugins_) {
      if (entry.kind == type_id<Kind>()) return true;
    }
    return false;
  }

  // ---- Systems, resources, events, states, observers ------------------------------------------

  template <class... S>
  App& add_systems(ScheduleLabel label, S&&... systems) {
    add_to(schedule(label), std::forward<S>(systems)...);
    return *this;
  }
  template <StateValue St, class... S>
  App& add_systems(const OnEnter<St>& label, S&&... systems) {
    add_to(state_schedules<St>().enter(label.value), std::forward<S>(systems)...);
    return *this;
  }
  template <StateValue St, class... S>
  App& add_systems(const OnExit<St>& label, S&&... systems) {
    add_to(state_schedules<St>().exit(label.value), std::forward<S>(systems)...);
    return *this;
  }

  // Inserts or replaces.
  template <class R>
  App& insert_resource(R resource) {
    world_.insert_resource(std::move(resource));
    return *this;
  }
  // Inserts unless present: an existing value is kept.
  template <class R, class... A>
  App& init_resource(A&&... args) {
    world_.init_resource<R>(std::forward<A>(args)...);
    return *this;
  }

  // Registers an event type; a second registration changes nothing (see engine/ecs/events.hpp).
  template <class E>
  App& add_event(EventOptions options = {}) {
    engine::add_event<E>(world_, options);
    return *this;
  }

  // Registers a state type with its initial value (needs StatesPlugin).
  template <StateValue S>
  App& insert_state(S initial);

  // A global observer (see engine/ecs/observer.hpp).
  template <class F>
  App& add_observer(F observer) {
    engine::add_observer(world_, std::move(observer));
    return *this;
  }

  Schedule& schedule(ScheduleLabel label) { return schedules_[static_cast<std::size_t>(label.id)]; }

  // ---- Running --------------------------------------------------------------------------------

  // Runs the finish and cleanup hooks and prepares every system; the first update calls it.
  void finish();
  // Runs one frame.
  void update();
  // Runs `count` frames.
  void update(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) update();
  }
  // The exit the last update asked for, if any.
  std::optional<AppExit> exit_requested() const { return exit_; }

  // Runs the loop with the runner (by default: update until an exit is requested).
  AppExit run();
  void set_runner(Runner runner) { runner_ = std::move(runner); }

  // Replaces what happens when a system's error stops the app (default: end the process with
  // status 101). A handler that returns makes the update stop there, with exit code 101.
  void set_fatal_handler(std::function<void(int status)> handler) { world_.set_fatal_handler(std::move(handler)); }

 private:
  struct PluginHooks {
    virtual ~PluginHooks() = default;
    virtual void finish(App&) = 0;
    virtual void cleanup(App&) = 0;
  };
  template <class P>
  struct PluginHolder final : PluginHooks {
    explicit PluginHolder(P p) : plugin(std::move(p)) {}
    void finish(App& app) override {
      if constexpr (requires { plugin.finish(app); }) plugin.finish(app);
    }
    void cleanup(App& app) override {
      if constexpr (requires { plugin.cleanup(app); }) plugin.cleanup(app);
    }
    P plugin;
  };
  struct PluginEntry {
    TypeId type;
    TypeId kind;
    std::string_view name;
    std::unique_ptr<PluginHooks> hooks;
  };

  template <class P>
  static TypeId plugin_kind() {
    if constexpr (requires { typename P::Kind; }) {
      return type_id<typename P::Kind>();
    } else {
      return type_id<P>();
    }
  }

  template <Plugin P>
  void add_plugin(P plugin) {
    if (is_plugin_added<P>()) throw BuildError(fmt::format("plugin {} is already added", type_name<P>()));
    auto holder = std::make_unique<PluginHolder<P>>(std::move(plugin));
    P& added = holder->plugin;
    plugins_.push_back(PluginEntry{type_id<P>(), plugin_kind<P>(), type_name<P>(), std::move(holder)});
    added.build(*this);
  }

  template <class... S>
  static void add_to(Schedule& schedule, S&&... systems) {
    if constexpr (sizeof...(S) == 1) {
      schedule.add(into_configs(std::forward<S>(systems)...));
    } else {
      schedule.add(group(std::forward<S>(systems)...));
    }
  }

  template <StateValue S>
  detail::StateSchedules<S>& state_schedules() {
    TypeId id = type_id<S>();
    if (id >= state_schedules_.size()) state_schedules_.resize(std::size_t{id} + 1);
    if (!state_schedules_[id]) state_schedules_[id] = std::make_unique<detail::StateSchedules<S>>();
    return static_cast<detail::StateSchedules<S>&>(*state_schedules_[id]);
  }

  void run_schedule(CoreSchedule id) { schedules_[static_cast<std::size_t>(id)].run(world_); }
  void run_frame();
  void update_clocks();
  void update_events();
  void run_state_transitions();
  void run_fixed_steps();
  void check_exit();

  World world_;  // first member: dropped last, after everything that refers to it
  std::vector<PluginEntry> plugins_;
  std::vector<std::unique_ptr<detail::StateSchedulesBase>> state_schedules_;  // by TypeId
  std::vector<std::unique_ptr<detail::StateDriverBase>> state_drivers_;       // registration order
  std::array<Schedule, 8> schedules_;
  Runner runner_;
  std::shared_ptr<uint64_t> exit_cursor_;
  std::optional<AppExit> exit_;
  bool finished_ = false;
  bool started_ = false;
  bool fixed_step_since_event_update_ = false;
};

template <StateValue S>
App& App::insert_state(S initial) {
  if (!is_plugin_added<StatesPlugin>()) {
    throw BuildError(fmt::format("state {} needs the states plugin: add engine::StatesPlugin first", type_name<S>()));
  }
  if (world_.has_resource<State<S>>()) throw BuildError(fmt::format("state {} is already registered", type_name<S>()));
  world_.insert_resource(State<S>(std::move(initial)));
  world_.insert_resource(NextState<S>{});
  state_drivers_.push_back(std::make_unique<detail::StateDriver<S>>(state_schedules<S>()));
  return *this;
}

// The server's loop: an update, then a sleep for the rest of `period` counted from the update's
// start (none after a longer update), until an exit is requested.
Runner fixed_rate_runner(Duration period, std::function<void(Duration)> sleep = {});

}  // namespace engine
