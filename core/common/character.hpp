#pragma once
// Small character components: the facing angle and the level.

#include <cstdint>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::common {

// Facing in radians, like atan2 of a direction: 0 along +x, counter-clockwise, y up.
using Angle = engine::reflect::Newtype<"Angle", float>;

// Character level; 0 is legal and has an experience threshold of its own.
using Level = engine::reflect::Newtype<"Level", uint32_t>;

}  // namespace mechanics_core::common
