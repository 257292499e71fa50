#pragma once
// Commands: world changes a system queues while it runs. They apply at the end of the schedule
// run, or, inside a chain, before the next element of the chain; in the order they were queued.
// Commands aimed at an entity that no longer exists (or not yet, or a stale handle) do nothing.
//
//   Entity e = commands.spawn(Player{id}, Health{100}).id();   // the id is usable at once
//   commands.entity(target).insert(LastAttacker{attacker}).remove<Casting>();
//   commands.entity(target).modify_or_insert<TimedEffects>([&](TimedEffects& list) { list.add(effect); });
//   commands.add([](World& world) { ... });                     // anything else, applied in order

#include <memory>
#include <utility>

#include "engine/ecs/command_queue.hpp"
#include "engine/ecs/system_param.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

template <class F>
std::shared_ptr<ObserverBase> make_observer(F observer);  // engine/ecs/observer.hpp

class EntityCommands {
 public:
  EntityCommands(CommandQueue& queue, Entity entity) : queue_(&queue), entity_(entity) {}

  Entity id() const { return entity_; }

  // Inserts components and bundles; an existing component of the same type is replaced.
  template <class... C>
  EntityCommands& insert(C... components) {
    queue_->push([e = entity_, ... c = std::move(components)](World& world) mutable { world.insert(e, std::move(c)...); });
    return *this;
  }
  // Removes components; those that are absent are skipped.
  template <class... T>
  EntityCommands& remove() {
    queue_->push([e = entity_](World& world) { (world.remove<T>(e), ...); });
    return *this;
  }
  // Despawns the entity; its children stay, as roots.
  void despawn() {
    queue_->push([e = entity_](World& world) { world.despawn(e); });
  }
  // Despawns the entity and all its descendants.
  void despawn_recursive() {
    queue_->push([e = entity_](World& world) { world.despawn_recursive(e); });
  }

  // Accumulation decided at apply time: inserts `initial` unless T is present, then modifies T
  // (marking it changed). Several such commands in one run all land in the one component.
  template <Component T, class F>
  EntityCommands& modify_or_insert(F modify, T initial = T{}) {
    queue_->push([e = entity_, modify = std::move(modify), initial = std::move(initial)](World& world) mutable {
      if (!world.contains(e)) return;
      if (!world.has<T>(e)) world.insert(e, std::move(initial));
      modify(*world.get_mut<T>(e));
    });
    return *this;
  }
  // Removes T only if, at apply time, it is present and satisfies the predicate (for example:
  // still empty).
  template <Component T, class P>
  EntityCommands& remove_if(P predicate) {
    queue_->push([e = entity_, predicate = std::move(predicate)](World& world) mutable {
      const T* value = world.get<T>(e);
      if (value && predicate(*value)) world.remove<T>(e);
    });
    return *this;
  }

  EntityCommands& add_child(Entity child) {
    queue_->push([e = entity_, child](World& world) { world.add_child(e, child); });
    return *this;
  }
  EntityCommands& set_parent(Entity parent) {
    queue_->push([e = entity_, parent](World& world) { world.add_child(parent, e); });
    return *this;
  }
  EntityCommands& remove_parent() {
    queue_->push([e = entity_](World& world) { world.remove_parent(e); });
    return *this;
  }

  // Attaches an observer that runs only for triggers aimed at this entity. Its first parameter
  // is Trigger<E>; a lambda may capture data for it.
  template <class F>
  EntityCommands& observe(F observer) {
    queue_->push([e = entity_, o = make_observer(std::move(observer))](World& world) mutable {
      world.add_entity_observer(e, std::move(o));
    });
    return *this;
  }
  // Triggers E aimed at this entity, when applied.
  template <class E>
  EntityCommands& trigger(E event) {
    queue_->push([e = entity_, ev = std::move(event)](World& world) mutable { world.trigger_targets(std::move(ev), e); });
    return *this;
  }

  // A custom command on this entity: void(World&, Entity), run only if the entity exists.
  template <class F>
  EntityCommands& add(F command) {
    queue_->push([e = entity_, command = std::move(command)](World& world) mutable {
      if (world.contains(e)) command(world, e);
    });
    return *this;
  }

 private:
  CommandQueue* queue_;
  Entity entity_;
};

class Commands {
 public:
  Commands(CommandQueue& queue, World& world) : queue_(&queue), world_(&world) {}

  // Spawns an entity with components and bundles. Its id is reserved now; queries see it once
  // the command applied.
  template <class... C>
  EntityCommands spawn(C... components) {
    Entity e = world_->reserve_entity();
    queue_->push([e, ... c = std::move(components)](World& world) mutable { world.spawn_reserved(e, std::move(c)...); });
    return EntityCommands(*queue_, e);
  }
  EntityCommands entity(Entity e) { return EntityCommands(*queue_, e); }

  template <class R>
  void insert_resource(R resource) {
    queue_->push([r = std::move(resource)](World& world) mutable { world.insert_resource(std::move(r)); });
  }
  // Inserts R unless present (the existing value is kept).
  template <class R>
  void init_resource(R resource = R{}) {
    queue_->push([r = std::move(resource)](World& world) mutable {
      if (!world.has_resource<R>()) world.insert_resource(std::move(r));
    });
  }
  template <class R>
  void remove_resource() {
    queue_->push([](World& world) { world.remove_resource<R>(); });
  }

  // Runs the observers of E when applied (see World::trigger).
  template <class E>
  void trigger(E event) {
    queue_->push([ev = std::move(event)](World& world) mutable { world.trigger(std::move(ev)); });
  }
  template <class E>
  void trigger_targets(E event, Entity target) {
    entity(target).trigger(std::move(event));
  }

  // A custom command: void(World&), applied in order with the others.
  template <class F>
  void add(F command) {
    queue_->push(std::move(command));
  }

 private:
  CommandQueue* queue_;
  World* world_;
};

template <>
struct SystemParam<Commands> {
  using State = CommandQueue;
  static constexpr bool read_only = false;
  static State init(World&, SystemInit&) { return {}; }
  static Commands fetch(State& queue, World& world, const SystemTicks&, const RunContext&) { return Commands(queue, world); }
  static void apply(State& queue, World& world) { queue.apply(world); }
};

}  // namespace engine

#include "engine/ecs/observer.hpp"  // EntityCommands::observe
