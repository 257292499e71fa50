#pragma once
// Component storage: one sparse set per component type.
//
// The dense arrays (entity, spawn sequence, ticks, value) stay ordered by the entity's spawn
// sequence, so every query walks entities oldest first, the same way every frame. Appending the
// newest entity is the common case and keeps the order. Inserting on an older entity appends too
// and marks the set unsorted; removing leaves a tombstone. Both are repaired in one pass by
// prepare(), which queries call before they walk a set, so a burst of changes costs one sort or
// compaction instead of a shift per change. The sparse array maps an entity index to its slot.
//
// Zero-size marker components keep their ticks but store no values.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/change.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/type_id.hpp"

namespace engine {

inline constexpr uint32_t kNoSlot = UINT32_MAX;

class ErasedStorage {
 public:
  ErasedStorage(TypeId type, std::string_view name) : type_(type), name_(name) {}
  virtual ~ErasedStorage() = default;
  ErasedStorage(const ErasedStorage&) = delete;
  ErasedStorage& operator=(const ErasedStorage&) = delete;

  TypeId type() const { return type_; }
  std::string_view name() const { return name_; }

  // Live components.
  std::size_t size() const { return entities_.size() - tombstones_; }
  bool empty() const { return size() == 0; }

  // Slot of a live entity's component, or kNoSlot. Checks the generation.
  uint32_t slot(Entity e) const {
    uint32_t s = slot_of_index(e.index);
    return (s != kNoSlot && entities_[s] == e) ? s : kNoSlot;
  }
  // Slot by index alone; for callers that already know the entity is alive.
  uint32_t slot_of_index(uint32_t index) const { return index < sparse_.size() ? sparse_[index] : kNoSlot; }
  bool contains(Entity e) const { return slot(e) != kNoSlot; }

  // Compacts tombstones and restores spawn order. After it, slots 0..size()-1 are live.
  void prepare() {
    if (tombstones_ != 0 || unsorted_) rebuild();
  }
  bool prepared() const { return tombstones_ == 0 && !unsorted_; }

  const Entity* entities() const { return entities_.data(); }
  ComponentTicks ticks(uint32_t slot) const { return {added_[slot], changed_[slot]}; }

  // Raw views for query walks; valid until the next structural change.
  const uint32_t* sparse_data() const { return sparse_.data(); }
  // Grows the sparse array to cover entity indexes below `capacity` (the world does this as
  // entities come alive, so query lookups need no bounds check).
  void cover(std::size_t capacity) {
    if (sparse_.size() < capacity) sparse_.resize(capacity, kNoSlot);
  }
  const Tick* added_data() const { return added_.data(); }
  Tick* changed_data() { return changed_.data(); }

  // Removes the entity's component (its value is destroyed at once); false when absent.
  virtual bool remove(Entity e) = 0;

 protected:
  virtual void rebuild() = 0;

  // Claims a new slot at the end for an entity that has no component here.
  uint32_t push_slot(Entity e, uint64_t seq, Tick tick) {
    if (!seqs_.empty() && seqs_.back() > seq) unsorted_ = true;
    auto s = static_cast<uint32_t>(entities_.size());
    entities_.push_back(e);
    seqs_.push_back(seq);
    added_.push_back(tick);
    changed_.push_back(tick);
    if (e.index >= sparse_.size()) sparse_.resize(std::size_t{e.index} + 1, kNoSlot);
    sparse_[e.index] = s;
    return s;
  }

  // Worth compacting before growing: many tombstones, more than half of the slots.
  bool crowded() const { return tombstones_ > 64 && tombstones_ * 2 > entities_.size(); }

  std::vector<Entity> entities_;  // null entity = tombstone
  std::vector<uint64_t> seqs_;
  std::vector<Tick> added_;  // ticks kept apart from each other: a write touches one array only
  std::vector<Tick> changed_;
  std::vector<uint32_t> sparse_;
  std::size_t tombstones_ = 0;
  bool unsorted_ = false;

 private:
  TypeId type_;
  std::string_view name_;
};

template <class T>
class Storage final : public ErasedStorage {
 public:
  static constexpr bool kStoresValues = !std::is_empty_v<T>;

  Storage() : ErasedStorage(type_id<T>(), type_name<T>()) {}

  T& value(uint32_t slot) {
    if constexpr (kStoresValues) {
      return values_[slot];
    } else {
      (void)slot;
      return marker_;
    }
  }
  const T& value(uint32_t slot) const { return const_cast<Storage*>(this)->value(slot); }

  // Values by slot; for a marker, the one shared instance.
  T* values() {
    if constexpr (kStoresValues) {
      return values_.data();
    } else {
      return &marker_;
    }
  }

  T* get(Entity e) {
    uint32_t s = slot(e);
    return s == kNoSlot ? nullptr : &value(s);
  }

  // Inserts or replaces; either way the component counts as added and changed at `tick`.
  T& insert(Entity e, uint64_t seq, T&& component, Tick tick) {
    uint32_t s = slot(e);
    if (s != kNoSlot) {
      added_[s] = changed_[s] = tick;
      if constexpr (kStoresValues) values_[s] = std::move(component);
      return value(s);
    }
    if (crowded()) rebuild();
    s = push_slot(e, seq, tick);
    if constexpr (kStoresValues) values_.push_back(std::move(component));
    return value(s);
  }

  bool remove(Entity e) override {
    uint32_t s = slot(e);
    if (s == kNoSlot) return false;
    sparse_[e.index] = kNoSlot;
    if (s + 1 == entities_.size()) {
      entities_.pop_back();
      seqs_.pop_back();
      added_.pop_back();
      changed_.pop_back();
      if constexpr (kStoresValues) values_.pop_back();
    } else {
      entities_[s] = Entity::null();
      ++tombstones_;
      if constexpr (kStoresValues) {
        [[maybe_unused]] T dropped = std::move(values_[s]);  // release what the value owns now, not at compaction
      }
    }
    return true;
  }

 private:
  void rebuild() override {
    if (tombstones_ != 0) compact();
    if (unsorted_) sort_by_spawn();
  }

  void compact() {
    std::size_t w = 0;
    for (std::size_t r = 0; r < entities_.size(); ++r) {
      if (entities_[r].is_null()) continue;
      if (w != r) {
        entities_[w] = entities_[r];
        seqs_[w] = seqs_[r];
        added_[w] = added_[r];
        changed_[w] = changed_[r];
        if constexpr (kStoresValues) values_[w] = std::move(values_[r]);
        sparse_[entities_[w].index] = static_cast<uint32_t>(w);
      }
      ++w;
    }
    entities_.resize(w);
    seqs_.resize(w);
    added_.resize(w);
    changed_.resize(w);
    if constexpr (kStoresValues) values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(w), values_.end());
    tombstones_ = 0;
  }

  void sort_by_spawn() {
    std::vector<uint32_t> order(entities_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return seqs_[a] < seqs_[b]; });
    permute(entities_, order);
    permute(seqs_, order);
    permute(added_, order);
    permute(changed_, order);
    if constexpr (kStoresValues) permute(values_, order);
    for (std::size_t s = 0; s < entities_.size(); ++s) sparse_[entities_[s].index] = static_cast<uint32_t>(s);
    unsorted_ = false;
  }

  template <class V>
  static void permute(std::vector<V>& items, const std::vector<uint32_t>& order) {
    std::vector<V> sorted;
    sorted.reserve(items.size());
    for (uint32_t from : order) sorted.push_back(std::move(items[from]));
    items = std::move(sorted);
  }

  struct None {};
  [[no_unique_address]] std::conditional_t<kStoresValues, std::vector<T>, None> values_;
  [[no_unique_address]] std::conditional_t<kStoresValues, None, T> marker_{};
};

}  // namespace engine
