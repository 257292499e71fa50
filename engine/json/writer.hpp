#pragma once
// The compact JSON writer of described records (engine/reflect), the counterpart of reader.hpp
// for the client's own JSON files:
//
//   std::string text = engine::json::to_string(config);   // {"host":"127.0.0.1","port":27015}
//
// No spaces, no line breaks, no final line break. Records are objects with their fields in
// declaration order; std::optional is its value or null; std::vector an array; a plain enum the
// string of its JSON name (reader.hpp); texts are UTF-8
// with the characters JSON requires escaped (bytes that are not UTF-8 become U+FFFD, so the file
// always reads back). What it writes, engine::json::read takes back to an equal value.

#include <concepts>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/json/reader.hpp"

namespace engine::json {

namespace detail {

template <class T>
constexpr bool writable();

template <class Tuple>
struct FieldsWritable;
template <class... F>
struct FieldsWritable<std::tuple<F...>> {
  static constexpr bool value = (writable<typename F::Type>() && ...);
};

template <class T>
constexpr bool writable() {
  if constexpr (std::same_as<T, bool> || reflect::IntegerNumber<T> || std::same_as<T, std::string> ||
                reflect::DescribedEnum<T>) {
    return true;
  } else if constexpr (is_optional<T> || is_vector<T>) {
    return writable<typename T::value_type>();
  } else if constexpr (reflect::Record<T>) {
    if constexpr (reflect::shape_of<T>() == reflect::Shape::Record) {
      return FieldsWritable<decltype(reflect::fields_of<T>())>::value;
    } else {
      return false;
    }
  } else {
    return false;
  }
}

template <class T>
nlohmann::ordered_json to_json(const T& value) {
  if constexpr (is_optional<T>) {
    return value ? to_json(*value) : nlohmann::ordered_json(nullptr);
  } else if constexpr (std::same_as<T, bool> || reflect::IntegerNumber<T> || std::same_as<T, std::string>) {
    return nlohmann::ordered_json(value);
  } else if constexpr (reflect::DescribedEnum<T>) {
    return nlohmann::ordered_json(enum_name(value));
  } else if constexpr (is_vector<T>) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : value) out.push_back(to_json(item));
    return out;
  } else {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    reflect::for_each_member(value, [&](std::string_view name, const auto& member) { out[std::string(name)] = to_json(member); });
    return out;
  }
}

std::string dump_compact(const nlohmann::ordered_json& value);

}  // namespace detail

// Whether T is written by to_string and read back by read: records of booleans, integers, strings,
// optionals, vectors and such records.
template <class T>
constexpr bool supports() {
  return detail::writable<T>();
}

template <class T>
std::string to_string(const T& value) {
  static_assert(supports<T>(), "engine::json cannot write this type");
  return detail::dump_compact(detail::to_json(value));
}

}  // namespace engine::json
