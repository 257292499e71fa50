#pragma once
// A carrier's items (at most eight slots) and its coins.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::common {

struct InventorySlot {
  uint32_t item_id = 0;   // position in ItemDefinitions
  uint32_t quantity = 0;  // 0 marks a slot that was used up; it keeps its place and item id

  bool operator==(const InventorySlot&) const = default;

  static constexpr std::string_view type_name = "InventorySlot";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("item_id", &InventorySlot::item_id), r::field("quantity", &InventorySlot::quantity)};
  }
};

struct Inventory {
  static constexpr std::size_t kMaxSlots = 8;

  std::vector<InventorySlot> items;  // in the order the slots were first filled
  uint32_t balance = 0;              // coins never take a slot

  bool operator==(const Inventory&) const = default;

  static constexpr std::string_view type_name = "Inventory";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("items", &Inventory::items), r::field("balance", &Inventory::balance)};
  }
};

}  // namespace mechanics_core::common
