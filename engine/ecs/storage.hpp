#pragma once
// Component storage: one sparse set per component type.
//
// The dense arrays (entity, ticks, value) stay ordered by the entity's spawn sequence, so every
// query walks entities oldest first, the same way every frame. Appending the newest entity is the
// common case and keeps the order. Inserting on an older entity appends too and marks the set
// unsorted; removing leaves a tombstone. Both are repaired in one pass by prepare(), which queries
// call before they walk a set, so a burst of changes costs one sort or compaction instead of a
// shift per change. The spawn sequences themselves are the world's (one per entity), not kept here.
//
// The sparse side maps an entity index to its slot, in pages of 1,024 indexes made when an entity
// of the page first gets the component; a page not made reads as empty. So a component type that
// few entities have costs little however many entities the world has.
//
// Ticks are kept in 32 bits, counted from the world's tick epoch (see World::check_change_ticks),
// and read back as the world's 64-bit ticks.
//
// Zero-size marker components keep their ticks but store no values.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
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

// Entity index -> slot, in pages.
class SparsePages {
 public:
  static constexpr uint32_t kPageBits = 10;
  static constexpr uint32_t kPageSize = 1u << kPageBits;
  static constexpr uint32_t kOffsetMask = kPageSize - 1;

  // Makes every index below `capacity` readable (pages not made read as empty).
  void cover(std::size_t capacity) {
    const std::size_t pages = (capacity + kPageSize - 1) >> kPageBits;
    if (pages_.size() < pages) {
      pages_.resize(pages, empty_page());
      owned_.resize(pages);
    }
  }
  uint32_t get(uint32_t index) const {
    return (index >> kPageBits) < pages_.size() ? pages_[index >> kPageBits][index & kOffsetMask] : kNoSlot;
  }
  // Writable entry of an index, making its page.
  uint32_t& at(uint32_t index) {
    const uint32_t page = index >> kPageBits;
    if (page >= pages_.size()) cover(std::size_t{index} + 1);
    if (!owned_[page]) {
      owned_[page] = std::make_unique<uint32_t[]>(kPageSize);
      std::fill_n(owned_[page].get(), kPageSize, kNoSlot);
      pages_[page] = owned_[page].get();
    }
    return owned_[page][index & kOffsetMask];
  }
  // Raw view for walks: valid until the next cover().
  const uint32_t* const* pages() const { return pages_.data(); }

 private:
  static const uint32_t* empty_page() {
    static const std::array<uint32_t, kPageSize> empty = [] {
      std::array<uint32_t, kPageSize> page{};
      page.fill(kNoSlot);
      return page;
    }();
    return empty.data();
  }

  std::vector<const uint32_t*> pages_;  // by page; the shared empty page where none is made
  std::vector<std::unique_ptr<uint32_t[]>> owned_;
};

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
  uint32_t slot_of_index(uint32_t index) const { return sparse_.get(index); }
  bool contains(Entity e) const { return slot(e) != kNoSlot; }

  // Compacts tombstones and restores spawn order. After it, slots 0..size()-1 are live.
  void prepare() {
    if (tombstones_ != 0 || unsorted_) rebuild();
  }
  bool prepared() const { return tombstones_ == 0 && !unsorted_; }

  const Entity* entities() const { return entities_.data(); }
  // The component's ticks in the world's count.
  ComponentTicks ticks(uint32_t slot) const { return {epoch_ + added_[slot], epoch_ + changed_[slot]}; }

  // Raw views for query walks; valid until the next structural change. Ticks are counted from
  // epoch().
  const uint32_t* const* sparse_pages() const { return sparse_.pages(); }
  const StoredTick* stored_added() const { return added_.data(); }
  StoredTick* stored_changed() { return changed_.data(); }
  Tick epoch() const { return epoch_; }
  // The latest tick any component here was added / written at: no Added / Changed filter on this
  // type can match for a system that ran since. Writes through Mut keep it (stored_latest_changed).
  Tick latest_added() const { return epoch_ + latest_added_; }
  Tick latest_changed() const { return epoch_ + latest_changed_; }
  StoredTick* stored_latest_changed() { return &latest_changed_; }

  // Makes every entity index below `capacity` readable (the world does this as entities come
  // alive, so query lookups need no bounds check).
  void cover(std::size_t capacity) { sparse_.cover(capacity); }

  // Joins the world: its spawn sequences (by entity index) order the dense arrays, and ticks are
  // counted from its epoch.
  void attach(const std::vector<uint64_t>* spawn_sequences, Tick epoch) {
    seqs_ = spawn_sequences;
    epoch_ = epoch;
  }
  // Counts the ticks from a later epoch; ticks older than it become the epoch itself.
  void rebase(Tick epoch) {
    const auto moved = [&](StoredTick& t) {
      const Tick at = epoch_ + t;
      t = at > epoch ? static_cast<StoredTick>(at - epoch) : 0;
    };
    for (auto* ticks : {&added_, &changed_}) {
      for (StoredTick& t : *ticks) moved(t);
    }
    moved(latest_added_);
    moved(latest_changed_);
    epoch_ = epoch;
  }

  // Removes the entity's component (its value is destroyed at once); false when absent.
  virtual bool remove(Entity e) = 0;

 protected:
  virtual void rebuild() = 0;

  uint64_t seq_of(Entity e) const { return (*seqs_)[e.index]; }
  StoredTick stored(Tick tick) const { return static_cast<StoredTick>(tick - epoch_); }

  // Claims a new slot at the end for an entity that has no component here.
  uint32_t push_slot(Entity e, Tick tick) {
    if (!entities_.empty() && seq_of(entities_.back()) > seq_of(e)) unsorted_ = true;
    auto s = static_cast<uint32_t>(entities_.size());
    entities_.push_back(e);
    added_.push_back(stored(tick));
    changed_.push_back(stored(tick));
    note_added(tick);
    sparse_.at(e.index) = s;
    return s;
  }
  void note_added(Tick tick) {
    latest_added_ = std::max(latest_added_, stored(tick));
    latest_changed_ = std::max(latest_changed_, stored(tick));
  }

  // Worth compacting before growing: many tombstones, more than half of the slots.
  bool crowded() const { return tombstones_ > 64 && tombstones_ * 2 > entities_.size(); }

  std::vector<Entity> entities_;  // null entity = tombstone; never the last one
  std::vector<StoredTick> added_;  // ticks kept apart from each other: a write touches one array only
  std::vector<StoredTick> changed_;
  StoredTick latest_added_ = 0;
  StoredTick latest_changed_ = 0;
  SparsePages sparse_;
  std::size_t tombstones_ = 0;
  bool unsorted_ = false;
  const std::vector<uint64_t>* seqs_ = nullptr;
  Tick epoch_ = 0;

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
  T& insert(Entity e, T&& component, Tick tick) {
    uint32_t s = slot(e);
    if (s != kNoSlot) {
      added_[s] = changed_[s] = stored(tick);
      note_added(tick);
      if constexpr (kStoresValues) values_[s] = std::move(component);
      return value(s);
    }
    if (crowded()) rebuild();
    s = push_slot(e, tick);
    if constexpr (kStoresValues) values_.push_back(std::move(component));
    return value(s);
  }

  bool remove(Entity e) override {
    uint32_t s = slot(e);
    if (s == kNoSlot) return false;
    sparse_.at(e.index) = kNoSlot;
    if (s + 1 == entities_.size()) {
      pop_back();
      // Tombstones left at the end go too: the last slot always holds a live entity.
      while (!entities_.empty() && entities_.back().is_null()) {
        pop_back();
        --tombstones_;
      }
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
  void pop_back() {
    entities_.pop_back();
    added_.pop_back();
    changed_.pop_back();
    if constexpr (kStoresValues) values_.pop_back();
  }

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
        added_[w] = added_[r];
        changed_[w] = changed_[r];
        if constexpr (kStoresValues) values_[w] = std::move(values_[r]);
        sparse_.at(entities_[w].index) = static_cast<uint32_t>(w);
      }
      ++w;
    }
    entities_.resize(w);
    added_.resize(w);
    changed_.resize(w);
    if constexpr (kStoresValues) values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(w), values_.end());
    tombstones_ = 0;
  }

  void sort_by_spawn() {
    std::vector<uint32_t> order(entities_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return seq_of(entities_[a]) < seq_of(entities_[b]); });
    permute(entities_, order);
    permute(added_, order);
    permute(changed_, order);
    if constexpr (kStoresValues) permute(values_, order);
    for (std::size_t s = 0; s < entities_.size(); ++s) sparse_.at(entities_[s].index) = static_cast<uint32_t>(s);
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
