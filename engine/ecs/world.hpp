#pragma once
// The world: entities, their components, resources, the change tick, removal logs, parent/child
// links and observers. Systems reach it through their parameters; exclusive code (custom
// commands, exclusive systems, observers' dispatch, tests) uses it directly.
//
// Structural changes (spawn, despawn, insert, remove) must not happen while a query over the
// world is being walked; systems queue them as commands instead.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ecs/bundle.hpp"
#include "engine/ecs/change.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/event_queue.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/storage.hpp"
#include "engine/ecs/type_id.hpp"

namespace engine {

class World;

// An observer: runs for each trigger of its event type, with exclusive world access, and applies
// its own commands as soon as it returns. Built from a function by engine/ecs/observer.hpp.
class ObserverBase {
 public:
  explicit ObserverBase(TypeId event) : event_(event) {}
  virtual ~ObserverBase() = default;
  TypeId event_type() const { return event_; }
  virtual void initialize(World& world) = 0;  // idempotent
  virtual void run(World& world, void* event, Entity target) = 0;

 private:
  TypeId event_;
};

// The observers attached to one entity; they go when the entity goes.
struct EntityObservers {
  std::vector<std::shared_ptr<ObserverBase>> observers;
};

// Thrown when a system's error stops the app and the fatal handler returned (tests). The app
// ends the update there and reports `status` as its exit code.
struct FatalStop {
  int status;
  std::string message;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- Entities -------------------------------------------------------------------------------

  // Spawns an entity with the given components and bundles.
  template <class... C>
  Entity spawn(C... components) {
    Entity e = reserve_entity();
    spawn_reserved(e, std::move(components)...);
    return e;
  }
  // Hands out an entity id at once; the entity exists (for queries and commands) only after
  // spawn_reserved().
  Entity reserve_entity();
  template <class... C>
  bool spawn_reserved(Entity e, C... components) {
    if (!make_alive(e)) return false;
    insert(e, std::move(components)...);
    return true;
  }

  bool contains(Entity e) const {
    return e.index < metas_.size() && metas_[e.index].generation == e.generation && metas_[e.index].live_slot < kReserved;
  }
  std::size_t entity_count() const { return live_.size() - live_tombstones_; }
  // The live entity's place in spawn order, the order every query walks: a later spawn has a
  // larger number, and no number is given twice.
  uint64_t spawn_sequence(Entity e) const { return seqs_[e.index]; }
  // The length of the list of live entities, tombstones of despawned ones included. It stays
  // within about twice the most entities alive at once, however many come and go.
  std::size_t entity_list_length() const { return live_.size(); }
  // Every live entity, oldest spawn first.
  std::span<const Entity> entities() {
    compact_live();
    return live_;
  }

  // Despawns the entity; its children stay, as roots. False (and nothing else) when it does not
  // exist, so a second despawn is harmless.
  bool despawn(Entity e);
  // Despawns the entity and all its descendants, unlinking it from its parent.
  bool despawn_recursive(Entity e);

  // ---- Components -----------------------------------------------------------------------------

  // Inserts (or replaces) components; false when the entity does not exist.
  template <class... C>
  bool insert(Entity e, C... components) {
    if (!contains(e)) return false;
    for_each_component([&](auto&& c) { storage<std::remove_cvref_t<decltype(c)>>().insert(e, std::move(c), change_tick_); },
                       std::move(components)...);
    return true;
  }
  // Removes T; false when the entity or the component does not exist.
  template <Component T>
  bool remove(Entity e) {
    Storage<T>* s = find_storage<T>();
    if (!s || !s->remove(e)) return false;
    log_removal(s->type(), e);
    return true;
  }
  template <Component T>
  bool has(Entity e) const {
    const Storage<T>* s = find_storage<T>();
    return s && s->contains(e);
  }
  template <Component T>
  const T* get(Entity e) const {
    Storage<T>* s = const_cast<World*>(this)->find_storage<T>();
    return s ? s->get(e) : nullptr;
  }
  // Write access that marks the component changed; empty when absent.
  template <Component T>
  Mut<T> get_mut(Entity e) {
    Storage<T>* s = find_storage<T>();
    uint32_t slot = s ? s->slot(e) : kNoSlot;
    if (slot == kNoSlot) return {};
    return Mut<T>(&s->value(slot), s->stored_changed() + slot, s->stored_added() + slot, s->epoch(),
                  {change_tick_, change_tick_}, s->stored_latest_changed());
  }

  // The storage of T, created on first use. Storages live as long as the world.
  template <Component T>
  Storage<T>& storage() {
    TypeId id = type_id<T>();
    if (id >= storages_.size()) storages_.resize(std::size_t{id} + 1);
    if (!storages_[id]) {
      storages_[id] = std::make_unique<Storage<T>>();
      storages_[id]->attach(&seqs_, tick_epoch_);
      storages_[id]->cover(sparse_capacity_);
      storage_list_.push_back(storages_[id].get());
    }
    return static_cast<Storage<T>&>(*storages_[id]);
  }
  template <Component T>
  Storage<T>* find_storage() const {
    TypeId id = type_id<T>();
    return id < storages_.size() ? static_cast<Storage<T>*>(storages_[id].get()) : nullptr;
  }

  // ---- Resources ------------------------------------------------------------------------------

  // Inserts or replaces; the resource counts as added and changed now.
  template <class R>
  R& insert_resource(R value) {
    ResourceSlot& slot = resource_slot_for(type_id<R>());
    if (!slot.box) resource_order_.push_back(type_id<R>());
    ++resource_changes_;
    if constexpr (is_event_queue<R>) ++event_queue_changes_;
    slot.box = std::make_unique<ResourceBox<R>>(std::move(value));
    slot.added = slot.changed = stored(change_tick_);
    return static_cast<ResourceBox<R>&>(*slot.box).value;
  }
  // Inserts R built from the arguments unless present; returns the resource either way.
  template <class R, class... A>
  R& init_resource(A&&... args) {
    if (R* existing = resource_ptr<R>()) return *existing;
    return insert_resource(R(std::forward<A>(args)...));
  }
  template <class R>
  bool remove_resource() {
    TypeId id = type_id<R>();
    if (id >= resources_.size() || !resources_[id].box) return false;
    std::erase(resource_order_, id);
    ++resource_changes_;
    if constexpr (is_event_queue<R>) ++event_queue_changes_;
    auto dropped = std::move(resources_[id].box);
    return true;
  }
  template <class R>
  bool has_resource() const {
    return const_cast<World*>(this)->resource_ptr<R>() != nullptr;
  }
  template <class R>
  const R* get_resource() const {
    return const_cast<World*>(this)->resource_ptr<R>();
  }
  template <class R>
  Mut<R> get_resource_mut() {
    ResourceSlot* slot = resource_slot(type_id<R>());
    if (!slot) return {};
    return Mut<R>(&static_cast<ResourceBox<R>&>(*slot->box).value, &slot->changed, &slot->added, tick_epoch_,
                  {change_tick_, change_tick_});
  }
  // As above, for a resource that must exist (throws std::logic_error naming it otherwise).
  template <class R>
  const R& resource() const {
    if (const R* r = get_resource<R>()) return *r;
    throw_missing_resource(type_name<R>());
  }
  template <class R>
  Mut<R> resource_mut() {
    if (Mut<R> r = get_resource_mut<R>()) return r;
    throw_missing_resource(type_name<R>());
  }

  struct ResourceBase {
    virtual ~ResourceBase() = default;
  };
  template <class R>
  struct ResourceBox final : ResourceBase {
    explicit ResourceBox(R v) : value(std::move(v)) {}
    R value;
  };
  struct ResourceSlot {
    std::unique_ptr<ResourceBase> box;
    StoredTick added = 0, changed = 0;  // counted from tick_epoch()
  };
  ComponentTicks ticks(const ResourceSlot& slot) const { return {tick_epoch_ + slot.added, tick_epoch_ + slot.changed}; }
  // The slot of a present resource, or nullptr.
  ResourceSlot* resource_slot(TypeId id) {
    return id < resources_.size() && resources_[id].box ? &resources_[id] : nullptr;
  }
  // Counts insertions and removals of resources (a replacement counts too: it boxes a new value).
  // While it stays the same, every resource present before is present at the same address, and
  // no other is.
  uint64_t resource_changes() const { return resource_changes_; }
  template <class R>
  R* resource_ptr() {
    return resource_ptr<R>(type_id<R>());
  }
  // The same by R's id, for callers that keep it (system parameters).
  template <class R>
  R* resource_ptr(TypeId id) {
    ResourceSlot* slot = resource_slot(id);
    return slot ? &static_cast<ResourceBox<R>&>(*slot->box).value : nullptr;
  }

  // ---- Events ---------------------------------------------------------------------------------

  // Sends an event of a registered type (see engine/ecs/events.hpp); false when unregistered.
  template <class E>
  bool send_event(E event) {
    Events<E>* events = resource_ptr<Events<E>>();
    if (!events) return false;
    events->send(std::move(event));
    return true;
  }

  // Counts insertions and removals of event queue resources (Events<T>), so the event update can
  // tell when a queue it watches may have been replaced.
  uint64_t event_queue_changes() const { return event_queue_changes_; }

  // Entities that lost component T (removed or despawned), kept like events. Created on first use;
  // removals are recorded from then on.
  const Events<Entity>& removed_log(TypeId component);
  // Advances every removal log that holds entries by one event update.
  void update_removed_logs();

  // ---- Observers and triggers -----------------------------------------------------------------

  void add_observer(std::shared_ptr<ObserverBase> observer);
  // Prepares every global observer's parameters (the app does this before its first update).
  void initialize_observers();
  void add_entity_observer(Entity target, std::shared_ptr<ObserverBase> observer);

  // Runs the observers of E now: the global ones in registration order, then, for a targeted
  // trigger, those attached to the target. A trigger aimed at an entity that does not exist is
  // dropped with a DEBUG line.
  template <class E>
  void trigger(E event) {
    dispatch(type_id<E>(), type_name<E>(), &event, Entity::null());
  }
  template <class E>
  void trigger_targets(E event, Entity target) {
    if (target.is_null()) {
      dispatch_dropped(type_name<E>(), target);
      return;
    }
    dispatch(type_id<E>(), type_name<E>(), &event, target);
  }

  // ---- Hierarchy ------------------------------------------------------------------------------

  // Appends child to parent's children, moving it from any previous parent. Ignored when either
  // is missing or when it would make an entity its own ancestor.
  bool add_child(Entity parent, Entity child);
  bool remove_parent(Entity child);

  // ---- Change ticks ---------------------------------------------------------------------------

  // The tick that writes made now carry.
  Tick change_tick() const { return change_tick_; }
  // Starts a system run: returns the run's tick; later writes carry a later one.
  Tick increment_change_tick() { return change_tick_++; }
  // Where the 32-bit ticks of components and resources count from.
  Tick tick_epoch() const { return tick_epoch_; }
  // Moves the epoch on when the tick has run far from it: every 2^31 ticks, to 2^30 ticks before
  // now; ticks older than that read as the new epoch (a system that has not run for that long sees
  // such components as changed). The app calls this between its updates, never while a system
  // runs or a query walks; a world that counts 2^32 ticks must see it in between.
  void check_change_ticks();
  // Advances the tick as `count` system runs would (for tests of long runs).
  void skip_change_ticks(Tick count) { change_tick_ += count; }

  // ---- Fatal stops ----------------------------------------------------------------------------

  // Called with the exit status when a system's error stops the app. The default ends the process
  // at once; a handler that returns (tests) makes the app stop its update with that status.
  void set_fatal_handler(std::function<void(int status)> handler) { fatal_handler_ = std::move(handler); }
  // Logs the message at ERROR, then calls the fatal handler with status 101.
  [[noreturn]] void stop_fatally(std::string_view message);

 private:
  // live_slot: the position in live_; kReserved while reserved, kNoSlot while free.
  static constexpr uint32_t kReserved = kNoSlot - 1;
  struct EntityMeta {
    uint32_t generation = 1;
    uint32_t live_slot = kNoSlot;
  };
  StoredTick stored(Tick tick) const { return static_cast<StoredTick>(tick - tick_epoch_); }

  bool make_alive(Entity e);
  void free_entity(Entity e);
  void compact_live();
  void log_removal(TypeId type, Entity e);
  void dispatch(TypeId type, std::string_view name, void* event, Entity target);
  void dispatch_dropped(std::string_view name, Entity target);
  void unlink_from_parent(Entity child);
  ResourceSlot& resource_slot_for(TypeId id) {
    if (id >= resources_.size()) resources_.resize(std::size_t{id} + 1);
    return resources_[id];
  }
  [[noreturn]] static void throw_missing_resource(std::string_view name);

  std::vector<EntityMeta> metas_;
  std::vector<uint64_t> seqs_;  // spawn sequence by index (the storages order by it)
  std::vector<uint32_t> free_;
  std::vector<Entity> live_;  // spawn order; null = tombstone
  std::size_t live_tombstones_ = 0;
  uint64_t next_seq_ = 1;
  std::size_t sparse_capacity_ = 0;  // every storage's sparse array covers the live indexes below it

  std::vector<std::unique_ptr<ErasedStorage>> storages_;  // by TypeId
  std::vector<ErasedStorage*> storage_list_;              // creation order
  std::vector<std::unique_ptr<Events<Entity>>> removed_;  // by component TypeId
  std::vector<Events<Entity>*> removed_held_;             // the removal logs holding entries
  std::vector<ResourceSlot> resources_;                   // by TypeId
  std::vector<TypeId> resource_order_;                    // insertion order; dropped in reverse
  std::vector<std::vector<std::shared_ptr<ObserverBase>>> observers_;  // by event TypeId

  Tick change_tick_ = 1;
  Tick tick_epoch_ = 0;
  uint64_t event_queue_changes_ = 0;
  uint64_t resource_changes_ = 1;  // never 0: a system that has not looked yet holds 0
  std::function<void(int)> fatal_handler_;
};

}  // namespace engine
