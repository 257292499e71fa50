/*
 * Turns tiled objects and properties into one line of text for logs. The object rendering builds
 * its fixed fields first, then hands its shape and its properties to two helpers. Properties and
 * class values call each other: a class value renders its members, and each member is a property
 * that may again be a class.
 */
#include "engine/tiled/debug.hpp"

#include <fmt/format.h>

#include <iterator>
#include <variant>

namespace engine::tiled {
namespace {

// Joins several lambdas into one callable whose overloads std::visit chooses from by the type
// held, so a variant kind with no matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the lambda types be deduced from the braces, as they cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// No properties gives "{}", two give "{ a: int 1, b: bool true }".
void append_properties(std::string& out, const Properties& properties) {
  out += "{";
  for (std::size_t i = 0; i < properties.size(); ++i) {
    out += i == 0 ? " " : ", ";
    out += debug_string(properties[i]);
  }
  out += properties.empty() ? "}" : " }";
}

std::string shape_string(const Shape& shape) {
  const auto points = [](std::string_view name, const std::vector<Vec2>& ps) {
    std::string out = fmt::format("{}[", name);
    // The separator goes before each point but the first: "Polygon[(0, 0), (32, 0)]".
    for (std::size_t i = 0; i < ps.size(); ++i) fmt::format_to(std::back_inserter(out), "{}({}, {})", i ? ", " : "", ps[i].x, ps[i].y);
    return out + "]";
  };
  return std::visit(Overloaded{
                        [](const Rectangle&) -> std::string { return "Rectangle"; },
                        [](const Ellipse&) -> std::string { return "Ellipse"; },
                        [](const Point&) -> std::string { return "Point"; },
                        [&](const Polygon& p) { return points("Polygon", p.points); },
                        [&](const Polyline& p) { return points("Polyline", p.points); },
                        [](const Text& t) { return fmt::format("Text({:?})", t.text); },
                    },
                    shape);
}

}  // namespace

std::string debug_string(const Property& property) {
  std::string out = fmt::format("{}: ", property.name);
  std::visit(Overloaded{
                 [&](const std::string& v) { fmt::format_to(std::back_inserter(out), "string {:?}", v); },
                 [&](int32_t v) { fmt::format_to(std::back_inserter(out), "int {}", v); },
                 [&](float v) { fmt::format_to(std::back_inserter(out), "float {}", v); },
                 [&](bool v) { fmt::format_to(std::back_inserter(out), "bool {}", v); },
                 [&](const Color& c) {
                   // Alpha comes first, as in #AARRGGBB, so opaque red prints as #ffff0000.
                   fmt::format_to(std::back_inserter(out), "color #{:02x}{:02x}{:02x}{:02x}", c.alpha, c.red, c.green, c.blue);
                 },
                 [&](const FileRef& f) { fmt::format_to(std::back_inserter(out), "file {:?}", f.path); },
                 [&](const ObjectRef& o) { fmt::format_to(std::back_inserter(out), "object {}", o.id); },
                 [&](const ClassValue& c) {
                   out += "class ";
                   // The class name is optional; without one the text reads "class { ... }".
                   if (!property.property_type.empty()) out += property.property_type + " ";
                   append_properties(out, c.members);
                 },
             },
             property.value);
  return out;
}

// The doubled braces are fmt's escape for a literal brace.
std::string debug_string(const Object& o) {
  std::string out = fmt::format(
      "Object {{ id: {}, name: {:?}, type: {:?}, x: {}, y: {}, width: {}, height: {}, rotation: {}, visible: {}, "
      "tile: {}, shape: {}, properties: ",
      o.id, o.name, o.type, o.x, o.y, o.width, o.height, o.rotation, o.visible, o.tile.gid, shape_string(o.shape));
  append_properties(out, o.properties);
  return out + " }";
}

}  // namespace engine::tiled
