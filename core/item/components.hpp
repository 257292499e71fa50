#pragma once
// Items lying on the ground.

#include <cstdint>

#include "core/item/definition.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::item {

// Marks a ground item and holds its definition id. A ground item also carries its ItemKind.
using Item = engine::reflect::Newtype<"Item", uint32_t>;

// Where a dropped item's fall starts and ends (dropped items only; the client animates it).
using ItemDropStart = engine::reflect::Newtype<"ItemDropStart", engine::Vec2>;
using ItemDropEnd = engine::reflect::Newtype<"ItemDropEnd", engine::Vec2>;

}  // namespace mechanics_core::item
