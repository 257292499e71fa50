#pragma once
// Entities the server names, and the client's own copies of them. Component values that refer to
// entities (a spell's caster) arrive with the server's entity ids; the client rewrites them to its
// own before inserting, walking the value by its record description. An entity the client has no
// copy of (hidden from it, or not spawned there yet) becomes the null entity until its copy
// arrives; the client then rewrites the value again (client_replication.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/shapes.hpp"

namespace mechanics_core::network {

// Resource of a connected client: server entity → this program's entity, both ways.
class ServerEntityMap {
 public:
  void insert(engine::Entity server, engine::Entity local) {
    to_local_[server] = local;
    to_server_[local] = server;
  }
  std::optional<engine::Entity> local_of(engine::Entity server) const {
    auto it = to_local_.find(server);
    return it == to_local_.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<engine::Entity> server_of(engine::Entity local) const {
    auto it = to_server_.find(local);
    return it == to_server_.end() ? std::nullopt : std::optional(it->second);
  }
  // Forgets a server entity; returns the local one it was mapped to.
  std::optional<engine::Entity> remove(engine::Entity server) {
    auto it = to_local_.find(server);
    if (it == to_local_.end()) return std::nullopt;
    engine::Entity local = it->second;
    to_local_.erase(it);
    to_server_.erase(local);
    return local;
  }
  std::size_t size() const { return to_local_.size(); }
  const std::unordered_map<engine::Entity, engine::Entity>& to_local() const { return to_local_; }
  void clear() {
    to_local_.clear();
    to_server_.clear();
  }

 private:
  std::unordered_map<engine::Entity, engine::Entity> to_local_;
  std::unordered_map<engine::Entity, engine::Entity> to_server_;
};

// Whether a value of T can hold an entity anywhere inside (the walk of map_entities, by type).
template <class T>
constexpr bool holds_entities() {
  if constexpr (std::is_same_v<T, engine::Entity>) {
    return true;
  } else if constexpr (engine::reflect::is_vector<T> || engine::reflect::is_array<T>) {
    return holds_entities<typename T::value_type>();
  } else if constexpr (engine::reflect::is_tuple<T>) {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return (false || ... || holds_entities<std::tuple_element_t<I, T>>());
    }(std::make_index_sequence<std::tuple_size_v<T>>{});
  } else if constexpr (engine::reflect::DataEnum<T>) {
    bool any = false;
    engine::reflect::for_each_alternative<T>(
        [&](auto alternative, std::size_t) { any = any || holds_entities<typename decltype(alternative)::type>(); });
    return any;
  } else if constexpr (engine::reflect::Record<T>) {
    bool any = false;
    engine::reflect::for_each_field<T>(
        [&](const auto& field) { any = any || holds_entities<typename std::remove_cvref_t<decltype(field)>::Type>(); });
    return any;
  } else {
    return false;
  }
}

// Calls `map(entity)` on every entity held anywhere inside `value` and stores what it returns.
template <class T, class F>
void map_entities(T& value, const F& map) {
  if constexpr (std::is_same_v<T, engine::Entity>) {
    value = map(value);
  } else if constexpr (engine::reflect::is_vector<T> || engine::reflect::is_array<T>) {
    for (auto& element : value) map_entities(element, map);
  } else if constexpr (engine::reflect::is_tuple<T>) {
    std::apply([&](auto&... elements) { (map_entities(elements, map), ...); }, value);
  } else if constexpr (engine::reflect::DataEnum<T>) {
    std::visit([&](auto& alternative) { map_entities(alternative, map); }, value.variant());
  } else if constexpr (engine::reflect::Record<T>) {
    engine::reflect::for_each_member(value, [&](std::string_view, auto& member) { map_entities(member, map); });
  }
}

}  // namespace mechanics_core::network
