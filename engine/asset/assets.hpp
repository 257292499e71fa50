#pragma once
// Assets<T>: the store of loaded assets of one type, a resource of the app. It maps a handle to
// its value; an asset has no value until its load has been applied (in First).
//
// The store notes what happened to its assets (loaded, modified through get_mut, removed) as
// AssetEvent<T>s, which the app hands on as events.

#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/asset/asset_type.hpp"
#include "engine/asset/handle.hpp"

namespace engine::asset {

namespace detail {
// Counts the events every store of the program noted: a frame in which it did not move has no
// asset event to hand on, and the stores need not be looked at.
inline std::atomic<uint64_t>& asset_notes() {
  static std::atomic<uint64_t> notes{0};
  return notes;
}
}  // namespace detail

template <class T>
struct AssetEvent {
  enum class Kind : uint8_t { Loaded, Modified, Removed };
  Kind kind;
  AssetId id;
  friend constexpr bool operator==(const AssetEvent&, const AssetEvent&) = default;
};

// What the asset server needs of a store when it knows the type only at run time.
class AssetStoreBase {
 public:
  virtual ~AssetStoreBase() = default;
  virtual const AssetType& type() const = 0;
  // `value` must hold this store's type.
  virtual void insert_erased(AssetId id, ErasedAsset&& value) = 0;
  virtual void remove(AssetId id) = 0;
};

template <class T>
class Assets final : public AssetStoreBase {
 public:
  using Event = AssetEvent<T>;

  const AssetType& type() const override { return asset_type<T>(); }

  const T* get(AssetId id) const {
    const std::size_t pos = position(id);
    return pos == kNone ? nullptr : &dense_[pos].value;
  }
  const T* get(const Handle<T>& handle) const { return get(handle.id()); }
  const T* get(WeakHandle<T> handle) const { return get(handle.id()); }

  // Write access; notes the asset as modified.
  T* get_mut(AssetId id) {
    const std::size_t pos = position(id);
    if (pos == kNone) return nullptr;
    note({Event::Kind::Modified, id});
    return &dense_[pos].value;
  }
  T* get_mut(const Handle<T>& handle) { return get_mut(handle.id()); }
  T* get_mut(WeakHandle<T> handle) { return get_mut(handle.id()); }

  bool contains(AssetId id) const { return position(id) != kNone; }
  std::size_t size() const { return dense_.size(); }
  bool empty() const { return dense_.empty(); }

  // Calls f(id, value) for every asset in the store.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& slot : dense_) f(slot.id, slot.value);
  }

  // Puts a value in place (replacing one is a modification).
  void insert(AssetId id, T value) {
    if (id.index >= sparse_.size()) sparse_.resize(id.index + 1, kNone);
    std::size_t& pos = sparse_[id.index];
    if (pos != kNone && dense_[pos].id == id) {
      dense_[pos].value = std::move(value);
      note({Event::Kind::Modified, id});
      return;
    }
    if (pos != kNone) remove(dense_[pos].id);  // a stale generation of the same slot
    pos = dense_.size();
    dense_.push_back({id, std::move(value)});
    note({Event::Kind::Loaded, id});
  }

  void insert_erased(AssetId id, ErasedAsset&& value) override { insert(id, std::move(value).template take<T>()); }

  void remove(AssetId id) override {
    const std::size_t pos = position(id);
    if (pos == kNone) return;
    sparse_[id.index] = kNone;
    if (pos + 1 != dense_.size()) {
      dense_[pos] = std::move(dense_.back());
      sparse_[dense_[pos].id.index] = pos;
    }
    dense_.pop_back();
    note({Event::Kind::Removed, id});
  }

  // The events noted since the last call, in order.
  std::vector<Event> take_events() { return std::exchange(events_, {}); }
  bool has_events() const { return !events_.empty(); }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  struct Slot {
    AssetId id;
    T value;
  };

  std::size_t position(AssetId id) const {
    if (id.index >= sparse_.size()) return kNone;
    const std::size_t pos = sparse_[id.index];
    return pos != kNone && dense_[pos].id == id ? pos : kNone;
  }

  std::vector<std::size_t> sparse_;  // slot index → position in dense_
  std::vector<Slot> dense_;
  std::vector<Event> events_;

  void note(Event event) {
    events_.push_back(event);
    detail::asset_notes().fetch_add(1, std::memory_order_relaxed);
  }
};

}  // namespace engine::asset
