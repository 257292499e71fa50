#pragma once
// Debug renderings for log lines: fmt::format("NPC: {}", object) gives
//   Object { id: 7, name: "smith", type: "", x: 96, y: 64, width: 0, height: 0, rotation: 0,
//            visible: true, tile: 0, shape: Point, properties: { id: int 3 } }
// (on one line).

#include "engine/tiled/layer.hpp"
#include "engine/tiled/property.hpp"

#include <fmt/format.h>

#include <string>

namespace engine::tiled {

std::string debug_string(const Object& object);
std::string debug_string(const Property& property);

}  // namespace engine::tiled

template <>
struct fmt::formatter<engine::tiled::Object> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const engine::tiled::Object& object, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(engine::tiled::debug_string(object), ctx);
  }
};

template <>
struct fmt::formatter<engine::tiled::Property> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const engine::tiled::Property& property, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(engine::tiled::debug_string(property), ctx);
  }
};
