#pragma once
// The network events of the player feature. Client events arrive on the server tagged with the
// sender's client id; server events are answers and notices for the clients.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/common/attributes.hpp"
#include "core/player/components.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::player {

// ---------------------------------------------------------------------------------------------
// Client events

// Toggles meditation (other states are ignored by the server).
using StateChange = engine::reflect::Newtype<"StateChange", PlayerState>;

// The wanted walking direction, used as sent (not normalised).
using MoveDirection = engine::reflect::Newtype<"MoveDirection", engine::Vec2>;

using DashDirection = engine::reflect::Newtype<"DashDirection", engine::Vec2>;

// The direction the player faces; only its angle counts.
using LookDirection = engine::reflect::Newtype<"LookDirection", engine::Vec2>;

using InventoryUse = engine::reflect::Newtype<"InventoryUse", uint8_t>;

struct InventorySwap {
  uint8_t source = 0;
  uint8_t target = 0;
  bool operator==(const InventorySwap&) const = default;
  static constexpr std::string_view type_name = "InventorySwap";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("source", &InventorySwap::source),
                      engine::reflect::field("target", &InventorySwap::target)};
  }
};

using Melee = engine::reflect::Unit<"Melee">;

// Casts the spell of a spellbook slot.
using Ability = engine::reflect::Newtype<"Ability", uint8_t>;

struct AbilitySwap {
  uint8_t source = 0;
  uint8_t target = 0;
  bool operator==(const AbilitySwap&) const = default;
  static constexpr std::string_view type_name = "AbilitySwap";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("source", &AbilitySwap::source),
                      engine::reflect::field("target", &AbilitySwap::target)};
  }
};

// Part of the protocol; blocking has no effect in the simulation.
using Block = engine::reflect::Unit<"Block">;

using AttributeUpgradeRequest = engine::reflect::Newtype<"AttributeUpgradeRequest", common::AttributeType>;

// Spell selection; the spell plugin registers these two.
using SpellSelect = engine::reflect::Newtype<"SpellSelect", uint8_t>;

// Steps the selection: true to the next spell, false to the previous one.
struct SpellSelectByOne {
  bool next = true;
  bool operator==(const SpellSelectByOne&) const = default;
  static constexpr std::string_view type_name = "SpellSelectByOne";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("next", &SpellSelectByOne::next)}; }
};

// ---------------------------------------------------------------------------------------------
// Server events

// The answer to one attribute upgrade request, sent to the requesting client only.
struct AttributeUpgradeResponse {
  bool success = false;
  std::string message;
  common::Attributes updated_attributes;
  uint32_t remaining_points = 0;

  bool operator==(const AttributeUpgradeResponse&) const = default;

  static constexpr std::string_view type_name = "AttributeUpgradeResponse";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("success", &AttributeUpgradeResponse::success),
                      engine::reflect::field("message", &AttributeUpgradeResponse::message),
                      engine::reflect::field("updated_attributes", &AttributeUpgradeResponse::updated_attributes),
                      engine::reflect::field("remaining_points", &AttributeUpgradeResponse::remaining_points)};
  }
};

// A player (by `Player` id) went up one or more levels.
using LevelUp = engine::reflect::Newtype<"LevelUp", uint64_t>;

}  // namespace mechanics_core::player
