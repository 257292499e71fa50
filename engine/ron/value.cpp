/*
 * Reads the outermost layer of a parsed value, either as the name written before it or as a short
 * phrase for messages, without descending into its children.
 */
#include "engine/ron/value.hpp"

#include <fmt/format.h>

namespace engine::ron {

// The view points into this value's own string, so it must not outlive or survive a change to the
// value. Empty means an anonymous tuple or struct, or a kind that carries no name.
std::string_view Value::name() const {
  if (const auto* identifier = get_if<Identifier>()) return identifier->name;
  if (const auto* tuple = get_if<Tuple>()) return tuple->name;
  if (const auto* record = get_if<Struct>()) return record->name;
  return {};
}

std::string Value::describe() const {
  struct Describe {
    std::string operator()(const Unit&) const { return "`()`"; }
    std::string operator()(bool) const { return "a boolean"; }
    std::string operator()(const Integer&) const { return "an integer"; }
    // An integer beyond 64 bits is stored as a Float, but the message still names what was
    // written.
    std::string operator()(const Float& f) const { return f.integer_literal ? "an integer" : "a float"; }
    std::string operator()(char32_t) const { return "a char"; }
    std::string operator()(const std::string&) const { return "a string"; }
    std::string operator()(const Identifier& i) const { return fmt::format("`{}`", i.name); }
    std::string operator()(const List&) const { return "a list"; }
    std::string operator()(const Map&) const { return "a map"; }
    std::string operator()(const Tuple& t) const {
      if (!t.name.empty()) return fmt::format("`{}(...)`", t.name);
      return fmt::format("a tuple of {} element{}", t.items.size(), t.items.size() == 1 ? "" : "s");
    }
    std::string operator()(const Struct& s) const {
      return s.name.empty() ? std::string{"a struct"} : fmt::format("`{}(...)`", s.name);
    }
    std::string operator()(const Option& o) const { return o.get() ? "`Some(...)`" : "`None`"; }
  };
  return std::visit(Describe{}, data);
}

}  // namespace engine::ron
