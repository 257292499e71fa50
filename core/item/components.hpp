#pragma once
// Items lying on the ground.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "core/item/definition.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::item {

// Marks a ground item and holds its definition id. A ground item also carries its ItemKind.
struct Item {
  uint32_t id = 0;
  bool operator==(const Item&) const = default;
  static constexpr std::string_view type_name = "Item";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("id", &Item::id)}; }
};

// Where a dropped item's fall starts and ends (dropped items only; the client animates it).
struct ItemDropStart {
  engine::Vec2 position;
  bool operator==(const ItemDropStart&) const = default;
  static constexpr std::string_view type_name = "ItemDropStart";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("position", &ItemDropStart::position)}; }
};

struct ItemDropEnd {
  engine::Vec2 position;
  bool operator==(const ItemDropEnd&) const = default;
  static constexpr std::string_view type_name = "ItemDropEnd";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("position", &ItemDropEnd::position)}; }
};

}  // namespace mechanics_core::item
