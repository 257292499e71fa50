#pragma once
// Small character components: the facing angle and the level.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::common {

// Facing in radians, like atan2 of a direction: 0 along +x, counter-clockwise, y up.
struct Angle {
  float radians = 0.0f;

  bool operator==(const Angle&) const = default;

  static constexpr std::string_view type_name = "Angle";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("radians", &Angle::radians)}; }
};

// Character level; 0 is legal and has an experience threshold of its own.
struct Level {
  uint32_t value = 0;

  bool operator==(const Level&) const = default;

  static constexpr std::string_view type_name = "Level";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("value", &Level::value)}; }
};

}  // namespace mechanics_core::common
