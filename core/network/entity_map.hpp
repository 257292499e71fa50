#pragma once
// Entities the server names, and the client's own copies of them. Component values that refer to
// entities (a spell's caster) arrive with the server's entity ids; the client rewrites them to its
// own before inserting, walking the value by its record description.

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
