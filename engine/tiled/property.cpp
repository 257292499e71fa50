/*
 * Linear search by exact name; the returned pointer lasts until the vector changes or dies.
 */
#include "engine/tiled/property.hpp"

#include <algorithm>

namespace engine::tiled {

const Property* find_property(const Properties& properties, std::string_view name) {
  auto it = std::ranges::find(properties, name, &Property::name);
  return it == properties.end() ? nullptr : &*it;
}

}  // namespace engine::tiled
