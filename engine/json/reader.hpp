#pragma once
// A strict JSON reader for every record described with engine/reflect: the form outside services
// (web APIs, the client's JSON files) answer in.
//
//   engine::Expected<Verdict, engine::json::Error> verdict = engine::json::read<Verdict>(body);
//
// The text must be exactly one JSON value in valid UTF-8, with nothing but whitespace after it;
// no object may name one key twice (at any depth, listed field or not). Then the value is read
// by the description:
//   records       an object: fields by name, keys not described skipped whatever their value,
//                 "missing field `x`" for an absent field that is not optional; or an array of
//                 exactly the field values in declaration order ("invalid length {n}, expected
//                 struct {Name} with {K} elements")
//   std::optional absent (in an object) or null: none; otherwise the inner value
//   integers      JSON integers within the type's range ("invalid value: integer `-1`, expected
//                 u32"); a number with a fraction or an exponent is not an integer
//   floats        any JSON number
//   bool, string  only those JSON types; std::vector an array of its elements
//   plain enums   a string naming a variant exactly (case matters), or an object whose only key
//                 is that name and whose value is null ({"mix":null}); "unknown variant `x`,
//                 expected one of `a`, `b`". The names are the description's, or its names in
//                 lower case when the enum says so (json_names below)
// A value of another JSON type fails with "invalid type: {what came}, expected {what the
// description asks}". Every failure is one Error; nothing is partly read.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/base/expected.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/shapes.hpp"

namespace engine::json {

using Value = nlohmann::json;

struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

// The text as one JSON value, under the text rules above (syntax, UTF-8, trailing text,
// duplicate keys).
Expected<Value, Error> parse_strict(std::string_view text);

// How a JSON value shows in messages: "null", "boolean `true`", "integer `5`", "floating point
// `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_value(const Value& value);

// How a plain enum's variants are named in JSON: as described, or lower-cased. An enum whose
// JSON names are its described names in lower case says so next to its description:
//
//   constexpr engine::json::Names json_names(MatchState) { return engine::json::Names::Lowercase; }
enum class Names : uint8_t { Described, Lowercase };

// The JSON name of a plain enum's value.
template <reflect::DescribedEnum E>
std::string enum_name(E value) {
  std::string name(reflect::variant_name(value));
  if constexpr (requires { json_names(E{}); }) {
    if (json_names(E{}) == Names::Lowercase) {
      for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return name;
}

namespace detail {

using reflect::is_vector;
using reflect::is_optional;

template <class T>
inline constexpr bool unsupported = false;

template <class T>
std::string expected_name() {
  if constexpr (std::same_as<T, bool>) {
    return "a boolean";
  } else if constexpr (reflect::IntegerNumber<T>) {
    return std::string(reflect::integer_name<T>());
  } else if constexpr (std::floating_point<T>) {
    return sizeof(T) == 4 ? "f32" : "f64";
  } else if constexpr (std::same_as<T, std::string>) {
    return "a string";
  } else if constexpr (is_vector<T>) {
    return "a sequence";
  } else if constexpr (reflect::Record<T>) {
    return fmt::format("struct {}", T::type_name);
  } else if constexpr (reflect::DescribedEnum<T>) {
    return fmt::format("enum {}", reflect::enum_description<T>().name);
  } else {
    static_assert(unsupported<T>, "engine::json cannot read this type");
  }
}

inline Error invalid_type(const Value& value, const std::string& expected) {
  return Error{fmt::format("invalid type: {}, expected {}", describe_value(value), expected)};
}

template <class T>
std::optional<Error> read_value(const Value& value, T& out);

template <reflect::Record T>
std::optional<Error> read_record(const Value& value, T& out) {
  std::optional<Error> error;
  if (value.is_object()) {
    reflect::for_each_field<T>([&](const auto& fd) {
      if (error) return;
      using M = std::remove_cvref_t<decltype(fd.get(out))>;
      const auto it = value.find(std::string(fd.name));
      if (it == value.end()) {
        if constexpr (is_optional<M>) {
          fd.get(out) = std::nullopt;
        } else {
          error = Error{fmt::format("missing field `{}`", fd.name)};
        }
        return;
      }
      error = read_value(*it, fd.get(out));
    });
    return error;
  }
  if (value.is_array()) {
    constexpr std::size_t count = reflect::field_count<T>();
    if (value.size() != count) {
      return Error{fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), T::type_name,
                               count)};
    }
    std::size_t i = 0;
    reflect::for_each_field<T>([&](const auto& fd) {
      if (!error) error = read_value(value[i], fd.get(out));
      ++i;
    });
    return error;
  }
  return invalid_type(value, expected_name<T>());
}

template <reflect::DescribedEnum E>
std::optional<Error> read_enum(const Value& value, E& out) {
  const std::string* name = nullptr;
  if (value.is_string()) {
    name = &value.get_ref<const std::string&>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    name = &value.begin().key();
  } else {
    return invalid_type(value, expected_name<E>());
  }
  std::string expected;
  for (const auto& variant : reflect::enum_description<E>().variants) {
    const std::string json = enum_name(variant.value);
    if (json == *name) {
      out = variant.value;
      return std::nullopt;
    }
    expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", json);
  }
  return Error{fmt::format("unknown variant `{}`, expected one of {}", *name, expected)};
}

template <class T>
std::optional<Error> read_value(const Value& value, T& out) {
  if constexpr (is_optional<T>) {
    if (value.is_null()) {
      out = std::nullopt;
      return std::nullopt;
    }
    typename T::value_type inner{};
    if (auto error = read_value(value, inner)) return error;
    out = std::move(inner);
    return std::nullopt;
  } else if constexpr (std::same_as<T, bool>) {
    if (!value.is_boolean()) return invalid_type(value, expected_name<T>());
    out = value.get<bool>();
    return std::nullopt;
  } else if constexpr (reflect::IntegerNumber<T>) {
    if (value.is_number_unsigned()) {
      const auto n = value.get<uint64_t>();
      if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
        return Error{fmt::format("invalid value: integer `{}`, expected {}", n, reflect::integer_name<T>())};
      }
      out = static_cast<T>(n);
      return std::nullopt;
    }
    if (value.is_number_integer()) {
      const auto n = value.get<int64_t>();
      if constexpr (std::unsigned_integral<T>) {
        if (n < 0) return Error{fmt::format("invalid value: integer `{}`, expected {}", n, reflect::integer_name<T>())};
        if (static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
          return Error{fmt::format("invalid value: integer `{}`, expected {}", n, reflect::integer_name<T>())};
        }
      } else {
        if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            n > static_cast<int64_t>(std::numeric_limits<T>::max())) {
          return Error{fmt::format("invalid value: integer `{}`, expected {}", n, reflect::integer_name<T>())};
        }
      }
      out = static_cast<T>(n);
      return std::nullopt;
    }
    return invalid_type(value, expected_name<T>());
  } else if constexpr (std::floating_point<T>) {
    if (!value.is_number()) return invalid_type(value, expected_name<T>());
    out = static_cast<T>(value.get<double>());
    return std::nullopt;
  } else if constexpr (std::same_as<T, std::string>) {
    if (!value.is_string()) return invalid_type(value, expected_name<T>());
    out = value.get_ref<const std::string&>();
    return std::nullopt;
  } else if constexpr (is_vector<T>) {
    if (!value.is_array()) return invalid_type(value, expected_name<T>());
    T list;
    list.reserve(value.size());
    for (const Value& element : value) {
      typename T::value_type item{};
      if (auto error = read_value(element, item)) return error;
      list.push_back(std::move(item));
    }
    out = std::move(list);
    return std::nullopt;
  } else if constexpr (reflect::Record<T>) {
    return read_record(value, out);
  } else if constexpr (reflect::DescribedEnum<T>) {
    return read_enum(value, out);
  } else {
    static_assert(unsupported<T>, "engine::json cannot read this type");
  }
}

}  // namespace detail

// Reads a parsed value by T's description.
template <class T>
Expected<T, Error> from_value(const Value& value) {
  T out{};
  if (auto error = detail::read_value(value, out)) return *error;
  return out;
}

// Reads text by T's description (the rules at the top of this file).
template <class T>
Expected<T, Error> read(std::string_view text) {
  auto value = parse_strict(text);
  if (!value) return value.error();
  return from_value<T>(*value);
}

}  // namespace engine::json
