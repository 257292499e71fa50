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
struct StateChange {
  PlayerState state = PlayerState::Idle;
  bool operator==(const StateChange&) const = default;
  static constexpr std::string_view type_name = "StateChange";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("state", &StateChange::state)}; }
};

// The wanted walking direction, used as sent (not normalised).
struct MoveDirection {
  engine::Vec2 direction;
  bool operator==(const MoveDirection&) const = default;
  static constexpr std::string_view type_name = "MoveDirection";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("direction", &MoveDirection::direction)}; }
};

struct DashDirection {
  engine::Vec2 direction;
  bool operator==(const DashDirection&) const = default;
  static constexpr std::string_view type_name = "DashDirection";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("direction", &DashDirection::direction)}; }
};

// The direction the player faces; only its angle counts.
struct LookDirection {
  engine::Vec2 direction;
  bool operator==(const LookDirection&) const = default;
  static constexpr std::string_view type_name = "LookDirection";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("direction", &LookDirection::direction)}; }
};

struct InventoryUse {
  uint8_t slot = 0;
  bool operator==(const InventoryUse&) const = default;
  static constexpr std::string_view type_name = "InventoryUse";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("slot", &InventoryUse::slot)}; }
};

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

struct Melee {
  bool operator==(const Melee&) const = default;
  static constexpr std::string_view type_name = "Melee";
};

// Casts the spell of a spellbook slot.
struct Ability {
  uint8_t slot = 0;
  bool operator==(const Ability&) const = default;
  static constexpr std::string_view type_name = "Ability";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("slot", &Ability::slot)}; }
};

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
struct Block {
  bool operator==(const Block&) const = default;
  static constexpr std::string_view type_name = "Block";
};

struct AttributeUpgradeRequest {
  common::AttributeType attribute = common::AttributeType::Strength;
  bool operator==(const AttributeUpgradeRequest&) const = default;
  static constexpr std::string_view type_name = "AttributeUpgradeRequest";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("attribute", &AttributeUpgradeRequest::attribute)};
  }
};

// Spell selection; the spell plugin registers these two.
struct SpellSelect {
  uint8_t slot = 0;
  bool operator==(const SpellSelect&) const = default;
  static constexpr std::string_view type_name = "SpellSelect";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("slot", &SpellSelect::slot)}; }
};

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
struct LevelUp {
  uint64_t player = 0;
  bool operator==(const LevelUp&) const = default;
  static constexpr std::string_view type_name = "LevelUp";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("player", &LevelUp::player)}; }
};

}  // namespace mechanics_core::player
