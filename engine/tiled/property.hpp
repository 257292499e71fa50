#pragma once
// Custom properties as Tiled writes them on maps, layers, objects, tilesets and tiles: a name, a
// typed value and, for class and enum values, the name of the custom type.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::tiled {

// "#AARRGGBB" or "#RRGGBB" (alpha 255) in the file.
struct Color {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const Color&) const = default;
};

// A "file" property: the path as written, relative to the file that holds the property.
struct FileRef {
  std::string path;
  bool operator==(const FileRef&) const = default;
};

// An "object" property: the id of an object of the same map; 0 refers to no object.
struct ObjectRef {
  uint32_t id = 0;
  bool operator==(const ObjectRef&) const = default;
};

struct Property;
using Properties = std::vector<Property>;  // in file order

// A "class" property: the members the file sets (members left at the class's defaults are not
// written by the editor and are not here).
struct ClassValue {
  Properties members;
  bool operator==(const ClassValue&) const;
};

// One alternative per Tiled type: string, int, float, bool, color, file, object, class.
using PropertyValue = std::variant<std::string, int32_t, float, bool, Color, FileRef, ObjectRef, ClassValue>;

struct Property {
  std::string name;
  PropertyValue value;
  std::string property_type;  // the custom class or enum name ("propertytype"), else empty
  bool operator==(const Property&) const = default;
};

// Written out rather than defaulted: clang 16 crashes on a defaulted comparison of a record that holds
// a vector of a record that holds itself.
inline bool ClassValue::operator==(const ClassValue& other) const { return members == other.members; }

// The first property of that name, or nullptr.
const Property* find_property(const Properties& properties, std::string_view name);

// The value of the named property when it exists with type T, else nullptr:
//   if (auto* id = property_as<int32_t>(object.properties, "id")) ...
template <class T>
const T* property_as(const Properties& properties, std::string_view name) {
  const Property* p = find_property(properties, name);
  return p ? std::get_if<T>(&p->value) : nullptr;
}

}  // namespace engine::tiled
