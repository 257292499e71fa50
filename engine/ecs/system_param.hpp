#pragma once
// System parameters. A system is a plain function; each parameter's type says what it reads and
// writes, and SystemParam<P> (specialised next to each parameter type) says how the engine makes
// it:
//
//   using State = ...;                                 // per system instance, made once
//   static State init(World&, SystemInit&);
//   static <param> fetch(State&, World&, const SystemTicks&, const RunContext&);
//   static constexpr bool read_only;                    // allowed in run conditions
//   optional: static std::optional<std::string_view> missing(State&, World&);
//             // names a required resource that is absent: the system is skipped. It may
//             // depend only on which resources exist: the answer is kept until one is
//             // inserted or removed (World::resource_changes)
//   optional: static void apply(State&, World&);       // deferred work (commands)

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/ecs/change.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/type_id.hpp"

namespace engine {

class World;

// Raised while the app is being built: a duplicate plugin, an unregistered event, an ordering cycle.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A given initial value for a Local<T> of one registration.
struct LocalSeed {
  TypeId type;
  std::string_view type_name;
  std::shared_ptr<void> value;  // reset once a Local took it
};

struct SystemInit {
  std::string_view system_name;
  std::vector<LocalSeed>* seeds = nullptr;
};

// What an observer run carries besides the world: the trigger's event and target.
struct RunContext {
  void* event = nullptr;
  Entity target;
};

template <class P>
struct SystemParam;

template <class P>
concept SystemParameter = requires { typename SystemParam<std::remove_cvref_t<P>>::State; };

}  // namespace engine
