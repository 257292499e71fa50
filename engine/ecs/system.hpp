#pragma once
// Systems: plain functions (or lambdas) whose parameters say what they use. The engine deduces
// the parameters and supplies them on each run:
//
//   void apply_movement(Query<Transform&, const Velocity&> movers, Res<Time<>> time);
//   engine::Result read_cli(Commands commands, Res<Cli> cli);  // an error stops the app (101)
//   void save_all(World& world);                               // exclusive: the whole world
//
// Parameters may be declared by value or by reference (`Commands&`, `const Query<...>&`);
// NextState<S> is always taken by reference.
//
// Each registration is an instance of its own: own locals, event positions, change ticks and
// commands. A system whose required resource (Res, ResMut, State, NextState, events) is absent
// is skipped, with one DEBUG line the first time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/expected.hpp"
#include "engine/ecs/system_param.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"

namespace engine {

// The exclusive parameter: the whole world, for code that must change it on the spot.
template <>
struct SystemParam<World> {
  struct State {};
  static constexpr bool read_only = false;
  static State init(World&, SystemInit&) { return {}; }
  static World& fetch(State&, World& world, const SystemTicks&, const RunContext&) { return world; }
};

// Where live entities stand in spawn order (World::spawn_sequence), the order queries walk: for a
// system that keeps some entities between runs and puts them back among a query's.
class SpawnOrder {
 public:
  explicit SpawnOrder(const World& world) : world_(&world) {}
  uint64_t of(Entity e) const { return world_->spawn_sequence(e); }

 private:
  const World* world_;
};
template <>
struct SystemParam<SpawnOrder> {
  struct State {};
  static constexpr bool read_only = true;
  static State init(World&, SystemInit&) { return {}; }
  static SpawnOrder fetch(State&, World& world, const SystemTicks&, const RunContext&) { return SpawnOrder(world); }
};

namespace detail {

template <class... A>
struct TypeList {};

// Result and parameter types of a function, function pointer or (non-generic) function object.
template <class F>
struct FunctionTraits {};
template <class F>
  requires requires { &F::operator(); }
struct FunctionTraits<F> : FunctionTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Result = R;
  using Args = TypeList<A...>;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};
template <class R, class... A>
struct FunctionTraits<R(A...)> : FunctionTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...)> : FunctionTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (*)(A...)> {};

template <class P>
using ParamOf = SystemParam<std::remove_cvref_t<P>>;

template <class P>
concept HasMissing = requires(typename ParamOf<P>::State& s, World& w) { ParamOf<P>::missing(s, w); };
template <class P>
concept HasApply = requires(typename ParamOf<P>::State& s, World& w) { ParamOf<P>::apply(s, w); };

// True when P reads the event type that Q writes. A system may not do both with one type: the
// writes would grow the queue under the reader's references and feed the reader its own events.
template <class P, class Q>
constexpr bool reads_what_writes() {
  if constexpr (requires { typename ParamOf<P>::ReadEvent; } && requires { typename ParamOf<Q>::WrittenEvent; }) {
    return std::is_same_v<typename ParamOf<P>::ReadEvent, typename ParamOf<Q>::WrittenEvent>;
  } else {
    return false;
  }
}
template <class P, class... Q>
constexpr bool reads_what_any_writes = (reads_what_writes<P, Q>() || ...);

// The parameters of one system instance: their states, and how to make them for a run.
template <class... A>
class ParamSet {
  static_assert((SystemParameter<A> && ...), "every parameter of a system must be a system parameter type "
                                             "(Commands, Res, ResMut, Query, EventReader, Local, ...)");
  static_assert(!(reads_what_any_writes<A, A...> || ...),
                "a system may not both read and write one event type; split it into two systems");

 public:
  static constexpr bool kReadOnly = (ParamOf<A>::read_only && ...);
  static constexpr bool kDeferred = (HasApply<A> || ...);

  void initialize(World& world, SystemInit& init) {
    states_.emplace(States{ParamOf<A>::init(world, init)...});
  }
  bool initialized() const { return states_.has_value(); }

  // The first required resource that is absent, if any.
  std::optional<std::string_view> missing(World& world) {
    std::optional<std::string_view> name;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (HasMissing<A>) {
              if (!name) name = ParamOf<A>::missing(std::get<I>(*states_), world);
            }
          }(),
          ...);
    }(std::index_sequence_for<A...>{});
    return name;
  }

  template <class F>
  decltype(auto) call(F& f, World& world, Tick& last_run, const RunContext& context) {
    SystemTicks ticks{last_run, world.increment_change_tick()};
    struct SetLastRun {
      Tick& last_run;
      Tick value;
      ~SetLastRun() { last_run = value; }
    } set_last_run{last_run, ticks.this_run};
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
      // Made parameters live here for the call, whichever way the function declares them.
      std::tuple<Fetched<A>...> params{ParamOf<A>::fetch(std::get<I>(*states_), world, ticks, context)...};
      return f(pass<A>(std::get<I>(params))...);
    }(std::index_sequence_for<A...>{});
  }

  void apply(World& world) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (HasApply<A>) ParamOf<A>::apply(std::get<I>(*states_), world);
          }(),
          ...);
    }(std::index_sequence_for<A...>{});
  }

 private:
  using States = std::tuple<typename ParamOf<A>::State...>;
  // What fetch() gives: a reference into the world (World&, const State<S>&, NextState<S>&), or a
  // value (Query, Res, Commands, ...).
  template <class P>
  using Fetched = decltype(ParamOf<P>::fetch(std::declval<typename ParamOf<P>::State&>(), std::declval<World&>(),
                                             std::declval<const SystemTicks&>(), std::declval<const RunContext&>()));
  // A parameter declared as a reference gets the made value itself; one declared by value, a move.
  template <class P, class V>
  static decltype(auto) pass(V& made) {
    if constexpr (std::is_lvalue_reference_v<P>) {
      return (made);
    } else {
      return std::move(made);
    }
  }

  std::optional<States> states_;
};

template <class F, class List = typename FunctionTraits<F>::Args>
struct ParamSetOf;
template <class F, class... A>
struct ParamSetOf<F, TypeList<A...>> {
  using type = ParamSet<A...>;
};

inline constexpr log::Logger system_logger{"engine::ecs::system"};

// Shared by systems and conditions: the function, its parameters and its bookkeeping.
template <class F>
class SystemCore {
 public:
  using Params = typename ParamSetOf<F>::type;
  using Output = typename FunctionTraits<F>::Result;

  explicit SystemCore(F f) : f_(std::move(f)) {}

  std::string_view name() const { return type_name<F>(); }

  void initialize(World& world, std::vector<LocalSeed>* seeds) {
    if (params_.initialized()) return;
    SystemInit init{name(), seeds};
    params_.initialize(world, init);
  }
  bool initialized() const { return params_.initialized(); }

  // False (with one DEBUG line the first time) when a required resource is absent.
  bool ready(World& world) {
    if (!params_.initialized()) initialize(world, nullptr);
    // Every required resource was there, and none has come or gone since.
    if (ready_at_ == world.resource_changes()) return true;
    std::optional<std::string_view> missing = params_.missing(world);
    if (!missing) {
      ready_at_ = world.resource_changes();
      return true;
    }
    if (!reported_missing_) {
      reported_missing_ = true;
      system_logger.debug("Skipping system {}: resource {} does not exist", name(), *missing);
    }
    return false;
  }

  decltype(auto) call(World& world, const RunContext& context = {}) { return params_.call(f_, world, last_run_, context); }
  void apply(World& world) { params_.apply(world); }

 private:
  F f_;
  Params params_;
  Tick last_run_ = 0;
  uint64_t ready_at_ = 0;  // World::resource_changes() when every required resource was last found
  bool reported_missing_ = false;
};

}  // namespace detail

// A registered system instance.
class System {
 public:
  virtual ~System() = default;
  virtual std::string_view name() const = 0;
  virtual void initialize(World& world, std::vector<LocalSeed>* seeds = nullptr) = 0;
  virtual bool initialized() const = 0;
  virtual void run(World& world) = 0;
  virtual bool has_deferred() const = 0;
  // Applies the commands this instance queued so far.
  virtual void apply_deferred(World& world) = 0;
};

template <class F>
class FunctionSystem final : public System {
  using Core = detail::SystemCore<F>;
  using Output = typename Core::Output;
  static_assert(std::is_void_v<Output> || std::is_same_v<Output, Result>,
                "a system returns void or engine::Result");

 public:
  explicit FunctionSystem(F f) : core_(std::move(f)) {}

  std::string_view name() const override { return core_.name(); }
  void initialize(World& world, std::vector<LocalSeed>* seeds) override { core_.initialize(world, seeds); }
  bool initialized() const override { return core_.initialized(); }
  void run(World& world) override {
    if (!core_.ready(world)) return;
    if constexpr (std::is_void_v<Output>) {
      core_.call(world);
    } else {
      Result result = core_.call(world);
      if (!result) world.stop_fatally(result.error().message);
    }
  }
  bool has_deferred() const override { return Core::Params::kDeferred; }
  void apply_deferred(World& world) override {
    if constexpr (Core::Params::kDeferred) core_.apply(world);
  }

 private:
  Core core_;
};

template <class F>
concept SystemFunction = requires { typename detail::FunctionTraits<std::decay_t<F>>::Args; };

template <SystemFunction F>
std::unique_ptr<System> make_system(F&& f) {
  return std::make_unique<FunctionSystem<std::decay_t<F>>>(std::forward<F>(f));
}

}  // namespace engine
