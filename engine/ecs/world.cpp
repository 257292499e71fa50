/*
 * Keeps the world's entities, hierarchy links, removal logs, change ticks and observers consistent
 * as entities come and go. An entity begins as a reserved index, becomes live in make_alive, and
 * on despawn gives its index back with a new generation, so old handles stop matching. The live
 * list holds entities in the order they became live, with null tombstones for the gaps. Despawning
 * unlinks the hierarchy first, then strips each storage and logs the removals, and frees the index
 * last. Events go to the observers of their type, then to those attached to the target entity.
 */
#include "engine/ecs/world.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/log/log.hpp"

namespace engine {
namespace {
constexpr log::Logger logger{"engine::ecs"};
}

World::World() = default;

World::~World() {
  // Observers first (they may hold handles into the rest), then components, then resources in
  // reverse insertion order.
  observers_.clear();
  storage_list_.clear();
  storages_.clear();
  removed_held_.clear();
  removed_.clear();
  for (auto it = resource_order_.rbegin(); it != resource_order_.rend(); ++it) resources_[*it].box.reset();
}

// Grows metas_ and seqs_ together, so one index is valid in both. The entity isn't in the live
// list yet: kReserved marks a slot that make_alive may still accept.
Entity World::reserve_entity() {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(metas_.size());
    metas_.emplace_back();
    seqs_.push_back(0);
  }
  metas_[index].live_slot = kReserved;
  return Entity{index, metas_[index].generation};
}

// Returns false for a stale handle or an entity that is already live. The sequence number is taken
// here rather than at reservation, so a reused index still sorts after older entities.
bool World::make_alive(Entity e) {
  if (e.index >= metas_.size()) return false;
  EntityMeta& meta = metas_[e.index];
  if (meta.generation != e.generation || meta.live_slot != kReserved) return false;
  seqs_[e.index] = next_seq_++;
  // From capacity 64, index 64 gives max(64, 128, 65) = 128, and all storages are told to cover
  // that many indexes.
  if (e.index >= sparse_capacity_) {
    // Grown here, in a structural change, never while a query walks the storages.
    sparse_capacity_ = std::max<std::size_t>({64, sparse_capacity_ * 2, std::size_t{e.index} + 1});
    for (ErasedStorage* s : storage_list_) s->cover(sparse_capacity_);
  }
  // The list of live entities keeps a tombstone for every despawn; once they outnumber the live
  // entries it is compacted before it grows, so churn never makes it longer than twice the peak.
  if (live_tombstones_ > 64 && live_tombstones_ * 2 > live_.size()) compact_live();
  meta.live_slot = static_cast<uint32_t>(live_.size());
  live_.push_back(e);
  return true;
}

// The caller must pass a live entity, since live_slot is used as an index unchecked. The last
// entry is popped; one further forward becomes a tombstone, so the other entities' slots stay
// right.
void World::free_entity(Entity e) {
  EntityMeta& meta = metas_[e.index];
  if (meta.live_slot + 1 == live_.size()) {
    live_.pop_back();
  } else {
    live_[meta.live_slot] = Entity::null();
    ++live_tombstones_;
  }
  meta.live_slot = kNoSlot;
  // Wraps to 1, so a reused index never gets generation 0.
  meta.generation = meta.generation == UINT32_MAX ? 1 : meta.generation + 1;
  free_.push_back(e.index);
}

// Works in place: w never passes the read position, so order is kept while each survivor's
// live_slot is rewritten.
void World::compact_live() {
  if (live_tombstones_ == 0) return;
  std::size_t w = 0;
  for (Entity e : live_) {
    if (e.is_null()) continue;
    metas_[e.index].live_slot = static_cast<uint32_t>(w);
    live_[w++] = e;
  }
  live_.resize(w);
  live_tombstones_ = 0;
}

// Children survive as roots: they lose their Parent but stay alive.
bool World::despawn(Entity e) {
  if (!contains(e)) return false;
  unlink_from_parent(e);
  if (const Children* children = get<Children>(e)) {
    std::vector<Entity> orphans = children->entities;
    for (Entity child : orphans) remove<Parent>(child);
  }
  for (ErasedStorage* s : storage_list_) {
    if (s->remove(e)) log_removal(s->type(), e);
  }
  free_entity(e);
  return true;
}

bool World::despawn_recursive(Entity e) {
  if (!contains(e)) return false;
  unlink_from_parent(e);
  // Depth first, parents before their children; links inside the subtree need no unlinking.
  std::vector<Entity> pending{e};
  while (!pending.empty()) {
    Entity next = pending.back();
    pending.pop_back();
    if (!contains(next)) continue;
    if (const Children* children = get<Children>(next)) {
      // Pushed in reverse because the stack pops from the back: for children a, b it holds b, a,
      // so a and its whole subtree go before b.
      pending.insert(pending.end(), children->entities.rbegin(), children->entities.rend());
    }
    for (ErasedStorage* s : storage_list_) {
      if (s->remove(next)) log_removal(s->type(), next);
    }
    free_entity(next);
  }
  return true;
}

// Only types whose log was requested through removed_log are recorded. The empty check must come
// before send, as it decides whether the log joins the held list.
void World::log_removal(TypeId type, Entity e) {
  if (type >= removed_.size() || !removed_[type]) return;
  Events<Entity>& log = *removed_[type];
  if (log.empty()) removed_held_.push_back(&log);
  log.send(e);
}

// Logs are held by pointer, so the returned reference and the entries of removed_held_ survive a
// resize of removed_.
const Events<Entity>& World::removed_log(TypeId component) {
  if (component >= removed_.size()) removed_.resize(std::size_t{component} + 1);
  if (!removed_[component]) removed_[component] = std::make_unique<Events<Entity>>();
  return *removed_[component];
}

void World::update_removed_logs() {
  // An empty log is left as it is by an update; a log enters the list with its first entry.
  std::erase_if(removed_held_, [](Events<Entity>* log) {
    log->update();
    return log->empty();
  });
}

// Stored ticks are offsets from tick_epoch_. With epoch 0 and the current tick at 2^31, the new
// epoch is 2^30: a stored 2^30 + 5 becomes 5, and a stored 100 becomes 0.
void World::check_change_ticks() {
  constexpr Tick kRebaseAfter = Tick{1} << 31;
  constexpr Tick kKept = Tick{1} << 30;
  if (change_tick_ - tick_epoch_ < kRebaseAfter) return;
  const Tick epoch = change_tick_ - kKept;
  for (ErasedStorage* s : storage_list_) s->rebase(epoch);
  for (ResourceSlot& slot : resources_) {
    for (StoredTick* t : {&slot.added, &slot.changed}) {
      const Tick at = tick_epoch_ + *t;
      *t = at > epoch ? static_cast<StoredTick>(at - epoch) : 0;
    }
  }
  // Assigned last, because the loop above still needs the old epoch to turn offsets into full
  // ticks.
  tick_epoch_ = epoch;
}

// ---- Hierarchy ----------------------------------------------------------------------------------

bool World::add_child(Entity parent, Entity child) {
  if (!contains(parent) || !contains(child) || parent == child) return false;
  // Climbs from the new parent to its root; meeting the child on the way means the link would
  // close a cycle.
  for (Entity up = parent;;) {
    const Parent* p = get<Parent>(up);
    if (!p) break;
    if (p->entity == child) {
      logger.warn("Refusing to make {} a child of its own descendant {}", child, parent);
      return false;
    }
    up = p->entity;
  }
  // Already linked: succeeds without moving the child to the end of its siblings.
  if (const Parent* old = get<Parent>(child); old && old->entity == parent) return true;
  unlink_from_parent(child);
  insert(child, Parent{parent});
  if (Mut<Children> children = get_mut<Children>(parent)) {
    children->entities.push_back(child);
  } else {
    insert(parent, Children{{child}});
  }
  return true;
}

bool World::remove_parent(Entity child) {
  if (!contains(child) || !has<Parent>(child)) return false;
  unlink_from_parent(child);
  remove<Parent>(child);
  return true;
}

// Edits only the parent's list; the child's own Parent stays for the caller to remove or replace.
// A list that becomes empty is removed as a component.
void World::unlink_from_parent(Entity child) {
  const Parent* p = get<Parent>(child);
  if (!p) return;
  Entity parent = p->entity;
  if (Mut<Children> children = get_mut<Children>(parent)) {
    std::erase(children->entities, child);
    if (children.get().entities.empty()) remove<Children>(parent);
  }
}

// ---- Observers ----------------------------------------------------------------------------------

void World::add_observer(std::shared_ptr<ObserverBase> observer) {
  TypeId type = observer->event_type();
  if (type >= observers_.size()) observers_.resize(std::size_t{type} + 1);
  observers_[type].push_back(std::move(observer));
}

void World::initialize_observers() {
  for (auto& list : observers_) {
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->initialize(*this);
  }
}

void World::add_entity_observer(Entity target, std::shared_ptr<ObserverBase> observer) {
  // For a target that isn't alive the observer is dropped without being initialized.
  if (!contains(target)) return;
  observer->initialize(*this);
  if (Mut<EntityObservers> list = get_mut<EntityObservers>(target)) {
    list.bypass_change_detection().observers.push_back(std::move(observer));
  } else {
    insert(target, EntityObservers{{std::move(observer)}});
  }
}

void World::dispatch_dropped(std::string_view name, Entity target) {
  logger.debug("Dropping trigger {}: entity {} does not exist", name, target);
}

void World::dispatch(TypeId type, std::string_view name, void* event, Entity target) {
  if (!target.is_null() && !contains(target)) {
    dispatch_dropped(name, target);
    return;
  }
  if (type < observers_.size()) {
    // By index: an observer may register more observers while it runs.
    for (std::size_t i = 0; i < observers_[type].size(); ++i) {
      // The shared pointer keeps the observer alive during its run, even if the list reallocates.
      std::shared_ptr<ObserverBase> observer = observers_[type][i];
      observer->run(*this, event, target);
    }
  }
  // A null target means the event has no entity, so only the observers registered by type run.
  if (target.is_null()) return;
  const EntityObservers* attached = get<EntityObservers>(target);
  if (!attached) return;
  // A copy: an observer may despawn its entity, and with it the list.
  std::vector<std::shared_ptr<ObserverBase>> observers;
  for (const auto& o : attached->observers) {
    if (o->event_type() == type) observers.push_back(o);
  }
  for (auto& observer : observers) {
    // Once an observer despawns the target, the remaining ones are skipped.
    if (!contains(target)) break;
    observer->run(*this, event, target);
  }
}

// ---- Fatal stops --------------------------------------------------------------------------------

void World::stop_fatally(std::string_view message) {
  constexpr int kStatus = 101;
  logger.error("{}", message);
  // Without a handler the process ends here, and since _Exit runs no destructors or exit handlers,
  // the streams are flushed first. If the handler returns, FatalStop unwinds the caller, so this
  // function never returns normally.
  if (fatal_handler_) {
    fatal_handler_(kStatus);
  } else {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(kStatus);
  }
  throw FatalStop{kStatus, std::string(message)};
}

void World::throw_missing_resource(std::string_view name) {
  throw std::logic_error(fmt::format("resource {} does not exist", name));
}

}  // namespace engine
