#pragma once
// Local<T>: state owned by one system instance (or one condition), kept across its runs and
// shared with nobody. It starts value-initialised, or with the value given at registration:
//   app.add_systems(Update, system(count_frames).with_local(10));

#include <memory>

#include "engine/ecs/system_param.hpp"

namespace engine {

template <class T>
class Local {
 public:
  explicit Local(T& value) : value_(&value) {}
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }
  T& get() const { return *value_; }

 private:
  T* value_;
};

template <class T>
struct SystemParam<Local<T>> {
  // Boxed, so the parameter's address stays put when the instance's states move.
  using State = std::unique_ptr<T>;
  static constexpr bool read_only = true;  // only its owner sees it
  static State init(World&, SystemInit& init) {
    if (init.seeds) {
      for (auto& seed : *init.seeds) {
        if (seed.type == type_id<T>() && seed.value) {
          auto value = std::make_unique<T>(std::move(*static_cast<T*>(seed.value.get())));
          seed.value.reset();
          return value;
        }
      }
    }
    return std::make_unique<T>();
  }
  static Local<T> fetch(State& state, World&, const SystemTicks&, const RunContext&) { return Local<T>(*state); }
};

}  // namespace engine
