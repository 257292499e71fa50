#pragma once
// Change detection. The world keeps a 64-bit tick that advances with every system run; each
// component and resource remembers the tick it was added at and the tick it was last written at,
// and each system instance remembers the tick of its own previous run. "Changed" means written
// after that previous run, so a first run sees everything as added and changed.
//
// Components and resources keep their ticks in 32 bits (StoredTick), counted from the world's tick
// epoch, which World::check_change_ticks moves on long before they could overflow.

#include <concepts>
#include <cstdint>
#include <utility>

namespace engine {

using Tick = uint64_t;
using StoredTick = uint32_t;  // a tick counted from the world's epoch

struct ComponentTicks {
  Tick added = 0;
  Tick changed = 0;
};

// The ticks one system run compares against: its previous run, and this run (the tick its writes
// carry).
struct SystemTicks {
  Tick last_run = 0;
  Tick this_run = 0;
};

// Write access to one component or resource. Every mutable access marks the value changed, even
// when the new value equals the old one; get() reads without marking, and
// bypass_change_detection() / set_if_neq() write without marking (or only on a real difference).
template <class T>
class Mut {
 public:
  Mut() = default;  // empty: an optional query term that found nothing
  // `changed` and `added` count from `epoch`; so does `latest`, the latest write to any value of
  // the component type (none for a resource), which every mark keeps up to date.
  Mut(T* value, StoredTick* changed, const StoredTick* added, Tick epoch, SystemTicks system,
      StoredTick* latest = nullptr)
      : value_(value),
        changed_(changed),
        added_(added),
        latest_(latest),
        last_run_(static_cast<int64_t>(system.last_run - epoch)),
        this_run_(static_cast<StoredTick>(system.this_run - epoch)) {}

  explicit operator bool() const { return value_ != nullptr; }

  T* operator->() { mark(); return value_; }
  T& operator*() { mark(); return *value_; }
  T& get_mut() { mark(); return *value_; }
  const T& get() const { return *value_; }

  // Writes that the change trackers (and so the replication layer) do not see.
  T& bypass_change_detection() { return *value_; }
  // Assigns and marks changed only when the value differs; returns whether it did.
  template <class U>
    requires std::equality_comparable_with<const T&, const U&>
  bool set_if_neq(U&& value) {
    if (*value_ == value) return false;
    *value_ = std::forward<U>(value);
    mark();
    return true;
  }
  void set_changed() { mark(); }

  bool is_added() const { return int64_t{*added_} > last_run_; }
  bool is_changed() const { return int64_t{*changed_} > last_run_; }

 private:
  void mark() {
    *changed_ = this_run_;
    if (latest_ && *latest_ < this_run_) *latest_ = this_run_;
  }

  T* value_ = nullptr;
  StoredTick* changed_ = nullptr;
  const StoredTick* added_ = nullptr;
  StoredTick* latest_ = nullptr;
  int64_t last_run_ = 0;   // counted from the epoch: below 0 when the system last ran before it
  StoredTick this_run_ = 0;  // counted from the epoch
};

// Read access with the change information of the reading system.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const T* value, ComponentTicks ticks, Tick last_run) : value_(value), ticks_(ticks), last_run_(last_run) {}

  explicit operator bool() const { return value_ != nullptr; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }
  const T& get() const { return *value_; }

  bool is_added() const { return ticks_.added > last_run_; }
  bool is_changed() const { return ticks_.changed > last_run_; }

 private:
  const T* value_ = nullptr;
  ComponentTicks ticks_;
  Tick last_run_ = 0;
};

}  // namespace engine
