#pragma once
// An ordered registry keyed by type: entries keep the position of their first registration, across
// every plugin of the app, and can be enumerated in that order. Registering a type again changes
// nothing. Used for events (position = event channel) and open to other registries such as
// replication rules, which keep their own Entry type.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ecs/type_id.hpp"

namespace engine {

template <class Entry>
class Registry {
 public:
  struct Slot {
    TypeId type;
    std::string_view type_name;
    Entry entry;
  };

  // Adds T's entry unless T is registered; returns T's position and whether it was added now.
  template <class T>
  std::pair<std::size_t, bool> add(Entry entry) {
    TypeId id = type_id<T>();
    if (auto pos = position(id)) return {*pos, false};
    if (id >= positions_.size()) positions_.resize(std::size_t{id} + 1, kNone);
    positions_[id] = slots_.size();
    slots_.push_back(Slot{id, type_name<T>(), std::move(entry)});
    return {slots_.size() - 1, true};
  }

  template <class T>
  std::optional<std::size_t> position() const {
    return position(type_id<T>());
  }
  std::optional<std::size_t> position(TypeId id) const {
    if (id >= positions_.size() || positions_[id] == kNone) return std::nullopt;
    return positions_[id];
  }
  template <class T>
  bool contains() const {
    return position<T>().has_value();
  }
  template <class T>
  Entry* find() {
    auto pos = position<T>();
    return pos ? &slots_[*pos].entry : nullptr;
  }
  template <class T>
  const Entry* find() const {
    auto pos = position<T>();
    return pos ? &slots_[*pos].entry : nullptr;
  }

  std::size_t size() const { return slots_.size(); }
  const Slot& operator[](std::size_t position) const { return slots_[position]; }
  Slot& operator[](std::size_t position) { return slots_[position]; }
  auto begin() const { return slots_.begin(); }
  auto end() const { return slots_.end(); }
  auto begin() { return slots_.begin(); }
  auto end() { return slots_.end(); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<Slot> slots_;
  std::vector<std::size_t> positions_;  // by TypeId
};

}  // namespace engine
