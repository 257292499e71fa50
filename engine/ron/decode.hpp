#pragma once
// Typed reading of a value tree. One template walks any type described with engine/reflect:
//
//   bool, integers (range-checked), f32/f64, std::string, char32_t
//   std::optional<T>            Some(v) or None (or v alone under implicit_some); a missing field is None
//   std::vector<T>              [a, b, c]
//   std::map<K, V>              {k: v, ...}; a key given twice is an error
//   std::array, pair, tuple     (a, b) with exactly as many elements
//   records                     Name(field: v, ...) or (field: v, ...); the name, when written, must be
//                               the record's type_name; fields in any order; unknown fields skipped;
//                               a field given twice or a missing field is an error naming both
//   tuple records               Name(a, b) or (a, b), exact arity
//   unit records                Name or ()
//   plain enums                 the bare variant name: Potion
//   data enums                  Antidote, Speed(5), Timed((duration: 1.0, interval: 0.5)),
//                               Move(x: 1, y: 2)
//
// Fields that content files never carry (run-time state) are listed by the record:
//
//   static constexpr std::array<std::string_view, 1> not_in_files{"regen_accumulator"};
//
// They keep the value the record starts with; a file that writes one has it skipped like any
// unknown field.

#include "engine/reflect/reflect.hpp"
#include "engine/reflect/shapes.hpp"
#include "engine/ron/error.hpp"
#include "engine/ron/value.hpp"

#include <fmt/format.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::ron {

namespace detail {

using reflect::is_optional;
using reflect::is_vector;
using reflect::is_map;
using reflect::is_array;
using reflect::is_tuple;

template <class T>
inline constexpr bool unsupported = false;

// A record written with parentheses: a struct or a tuple record.
template <class T>
concept Parenthesised = reflect::Record<T> && (reflect::shape_of<T>() != reflect::Shape::Unit);

// Whether each field of R appears in files (see not_in_files above), in declaration order.
template <reflect::Record R>
constexpr auto file_fields() {
  std::array<bool, reflect::field_count<R>()> in_files{};
  std::size_t i = 0;
  reflect::for_each_field<R>([&](const auto& field) {
    bool listed = false;
    if constexpr (requires { R::not_in_files; }) {
      for (std::string_view skipped : R::not_in_files) listed = listed || skipped == field.name;
    }
    in_files[i++] = !listed;
  });
  return in_files;
}

template <reflect::Record R>
constexpr auto field_names() {
  std::array<std::string_view, reflect::field_count<R>()> names{};
  std::size_t i = 0;
  reflect::for_each_field<R>([&](const auto& field) { names[i++] = field.name; });
  return names;
}

template <reflect::DataEnum E>
constexpr auto variant_names() {
  std::array<std::string_view, reflect::alternative_count<E>()> names{};
  reflect::for_each_alternative<E>(
      [&](auto alternative, std::size_t i) { names[i] = decltype(alternative)::type::type_name; });
  return names;
}

template <reflect::DescribedEnum E>
constexpr auto variant_names() {
  constexpr auto description = reflect::enum_description<E>();
  std::array<std::string_view, description.variants.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = description.variants[i].name;
  return names;
}

// Calls f(std::integral_constant<std::size_t, I>) for the field index I known only at run time;
// false when f fails.
template <std::size_t N, class F>
bool with_index(std::size_t index, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = true;
    (void)((I == index && ((ok = f(std::integral_constant<std::size_t, I>{})), true)) || ...);
    return ok;
  }(std::make_index_sequence<N>{});
}

// What a variant value carries: nothing (Antidote), elements (Speed(5)) or fields (Move(x: 1)).
struct Payload {
  const std::vector<Value>* items = nullptr;
  const std::vector<StructField>* fields = nullptr;
};

class Decoder {
 public:
  explicit Decoder(Extensions extensions) : extensions_(extensions) {}

  Error take_error() { return std::move(error_); }

  template <class T>
  bool read(const Value& v, T& out) {
    if constexpr (std::same_as<T, bool>) {
      return read_bool(v, out);
    } else if constexpr (reflect::IntegerNumber<T>) {
      if constexpr (std::is_signed_v<T>) {
        int64_t wide = 0;
        if (!read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), reflect::integer_name<T>(), wide)) {
          return false;
        }
        out = static_cast<T>(wide);
      } else {
        uint64_t wide = 0;
        if (!read_unsigned(v, std::numeric_limits<T>::max(), reflect::integer_name<T>(), wide)) return false;
        out = static_cast<T>(wide);
      }
      return true;
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
      return read_float(v, out);
    } else if constexpr (std::same_as<T, std::string>) {
      return read_string(v, out);
    } else if constexpr (std::same_as<T, char32_t>) {
      return read_char(v, out);
    } else if constexpr (is_optional<T>) {
      return read_optional(v, out);
    } else if constexpr (is_vector<T>) {
      return read_vector(v, out);
    } else if constexpr (is_map<T>) {
      return read_map(v, out);
    } else if constexpr (is_array<T> || is_tuple<T>) {
      return read_tuple(v, out);
    } else if constexpr (reflect::DataEnum<T>) {
      return read_data_enum(v, out);
    } else if constexpr (reflect::DescribedEnum<T>) {
      return read_plain_enum(v, out);
    } else if constexpr (reflect::Record<T>) {
      return read_record(v, out);
    } else {
      static_assert(unsupported<T>, "engine::ron reads only engine/reflect-described types and standard containers");
      return false;
    }
  }

 private:
  Extensions extensions_;
  Error error_;

  // The non-template steps (decode.cpp).
  bool fail(Position at, std::string message);
  bool mismatch(const Value& v, std::string_view expected);
  bool unknown_variant(const Value& v, std::string_view name, std::string_view enumeration,
                       std::span<const std::string_view> expected);
  bool read_bool(const Value& v, bool& out);
  bool read_unsigned(const Value& v, uint64_t max, std::string_view type, uint64_t& out);
  bool read_signed(const Value& v, int64_t min, int64_t max, std::string_view type, int64_t& out);
  bool read_float(const Value& v, float& out);
  bool read_float(const Value& v, double& out);
  bool read_string(const Value& v, std::string& out);
  bool read_char(const Value& v, char32_t& out);
  // The elements of an anonymous tuple of exactly `arity` elements, or null after an error.
  const std::vector<Value>* tuple_items(const Value& v, std::size_t arity);
  // The elements of a tuple record (named or not), or null after an error.
  const std::vector<Value>* record_items(const Value& v, std::size_t arity, std::string_view record);
  static Payload payload_of(const Value& v);
  static std::string_view variant_name_of(const Value& v);

  template <class T>
  bool read_optional(const Value& v, std::optional<T>& out) {
    if (const auto* option = v.get_if<Option>()) {
      if (option->get() == nullptr) {
        out.reset();
        return true;
      }
      return read(*option->get(), out.emplace());
    }
    if (extensions_.implicit_some) return read(v, out.emplace());
    return mismatch(v, "`Some(...)` or `None`");
  }

  template <class T, class A>
  bool read_vector(const Value& v, std::vector<T, A>& out) {
    const auto* list = v.get_if<List>();
    if (list == nullptr) return mismatch(v, "a list");
    out.clear();
    out.reserve(list->items.size());
    for (const Value& item : list->items) {
      T element{};
      if (!read(item, element)) return false;
      out.push_back(std::move(element));
    }
    return true;
  }

  template <class K, class V, class C, class A>
  bool read_map(const Value& v, std::map<K, V, C, A>& out) {
    const auto* map = v.get_if<Map>();
    if (map == nullptr) return mismatch(v, "a map");
    out.clear();
    for (const MapEntry& entry : map->entries) {
      K key{};
      V value{};
      if (!read(entry.key, key) || !read(entry.value, value)) return false;
      if (!out.emplace(key, std::move(value)).second) {
        if constexpr (fmt::is_formattable<K>::value) {
          return fail(entry.key.at, fmt::format("key {} given twice in a map", key));
        } else {
          return fail(entry.key.at, "key given twice in a map");
        }
      }
    }
    return true;
  }

  // std::array, std::pair and std::tuple: (a, b, ...) with exactly their number of elements.
  template <class T>
  bool read_tuple(const Value& v, T& out) {
    const std::vector<Value>* items = tuple_items(v, std::tuple_size_v<T>);
    if (items == nullptr) return false;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (read((*items)[I], std::get<I>(out)) && ...);
    }(std::make_index_sequence<std::tuple_size_v<T>>{});
  }

  template <reflect::DescribedEnum E>
  bool read_plain_enum(const Value& v, E& out) {
    static constexpr auto description = reflect::enum_description<E>();
    static constexpr auto names = variant_names<E>();
    const std::string_view name = variant_name_of(v);
    if (name.empty()) return mismatch(v, description.name);
    const std::optional<E> value = description.parse(name);
    if (!value) return unknown_variant(v, name, description.name, names);
    if (payload_of(v).items != nullptr || payload_of(v).fields != nullptr) {
      return fail(v.at, fmt::format("variant `{}` of {} takes no value", name, description.name));
    }
    out = *value;
    return true;
  }

  template <reflect::DataEnum E>
  bool read_data_enum(const Value& v, E& out) {
    static constexpr auto names = variant_names<E>();
    const std::string_view name = variant_name_of(v);
    if (name.empty()) return mismatch(v, E::type_name);
    bool found = false;
    bool ok = false;
    reflect::for_each_alternative<E>([&](auto alternative, std::size_t) {
      using Alternative = typename decltype(alternative)::type;
      if (found || Alternative::type_name != name) return;
      found = true;
      Alternative payload{};
      ok = read_variant(v, E::type_name, payload);
      if (ok) out = E{std::move(payload)};
    });
    if (!found) return unknown_variant(v, name, E::type_name, names);
    return ok;
  }

  template <reflect::Record A>
  bool read_variant(const Value& v, std::string_view enumeration, A& out) {
    constexpr reflect::Shape shape = reflect::shape_of<A>();
    constexpr std::size_t arity = reflect::field_count<A>();
    const Payload payload = payload_of(v);
    if constexpr (shape == reflect::Shape::Unit) {
      if (payload.items != nullptr || payload.fields != nullptr) {
        return fail(v.at, fmt::format("variant `{}` of {} takes no value", A::type_name, enumeration));
      }
      return true;
    } else if constexpr (shape == reflect::Shape::Tuple) {
      if constexpr (arity == 1) {
        // unwrap_variant_newtypes: Timed(duration: 1.0, interval: 0.5) for Timed((duration: ...)).
        using Inner = typename std::tuple_element_t<0, decltype(reflect::fields_of<A>())>::Type;
        if constexpr (Parenthesised<Inner>) {
          if (extensions_.unwrap_variant_newtypes) {
            return read_record_body(v, std::get<0>(reflect::fields_of<A>()).get(out));
          }
        }
      }
      if (payload.items == nullptr || payload.items->size() != arity) {
        const std::string found = payload.items   ? fmt::format("{}", payload.items->size())
                                  : payload.fields ? std::string{"fields"}
                                                   : std::string{"none"};
        return fail(v.at, fmt::format("variant `{}` of {} needs {} value{} in parentheses, found {}", A::type_name,
                                      enumeration, arity, arity == 1 ? "" : "s", found));
      }
      return read_elements(*payload.items, out);
    } else {
      if (payload.fields != nullptr) return read_fields(v, *payload.fields, out);
      if (payload.items != nullptr && payload.items->empty()) return read_fields(v, {}, out);
      return fail(v.at, fmt::format("variant `{}` of {} needs fields in parentheses", A::type_name, enumeration));
    }
  }

  template <reflect::Record R>
  bool read_record(const Value& v, R& out) {
    if constexpr (reflect::shape_of<R>() == reflect::Shape::Tuple && reflect::field_count<R>() == 1) {
      // unwrap_newtypes: Damage(5) is written 5.
      if (extensions_.unwrap_newtypes) return read(v, std::get<0>(reflect::fields_of<R>()).get(out));
    }
    const std::string_view name = v.name();
    if (!name.empty() && name != R::type_name) {
      return fail(v.at, fmt::format("expected {}, found {}", R::type_name, v.describe()));
    }
    return read_record_body(v, out);
  }

  // A record's contents, whatever name stands before them.
  template <reflect::Record R>
  bool read_record_body(const Value& v, R& out) {
    constexpr reflect::Shape shape = reflect::shape_of<R>();
    if constexpr (shape == reflect::Shape::Record) {
      if (const auto* record = v.get_if<Struct>()) return read_fields(v, record->fields, out);
      const auto* tuple = v.get_if<Tuple>();
      if (v.get_if<Unit>() != nullptr || (tuple != nullptr && tuple->items.empty())) return read_fields(v, {}, out);
      return fail(v.at, fmt::format("expected the fields of {}, found {}", R::type_name, v.describe()));
    } else if constexpr (shape == reflect::Shape::Tuple) {
      const std::vector<Value>* items = record_items(v, reflect::field_count<R>(), R::type_name);
      return items != nullptr && read_elements(*items, out);
    } else {
      const auto* tuple = v.get_if<Tuple>();
      const bool empty = v.get_if<Unit>() != nullptr || (tuple != nullptr && tuple->items.empty());
      if (empty || v.get_if<Identifier>() != nullptr) return true;
      return mismatch(v, R::type_name);
    }
  }

  template <reflect::Record R>
  bool read_elements(const std::vector<Value>& items, R& out) {
    std::size_t i = 0;
    bool ok = true;
    reflect::for_each_field<R>([&](const auto& field) { ok = ok && read(items[i++], field.get(out)); });
    return ok;
  }

  template <reflect::Record R>
  bool read_fields(const Value& record, std::span<const StructField> entries, R& out) {
    static constexpr auto fields = reflect::fields_of<R>();
    static constexpr auto names = field_names<R>();
    static constexpr auto in_files = file_fields<R>();
    constexpr std::size_t count = names.size();
    std::array<bool, count> seen{};
    for (const StructField& entry : entries) {
      std::size_t index = 0;
      while (index < count && !(in_files[index] && names[index] == entry.name)) ++index;
      if (index == count) continue;  // not a field of R in files: skipped
      if (seen[index]) return fail(entry.at, fmt::format("field `{}` given twice in {}", entry.name, R::type_name));
      seen[index] = true;
      const bool read_ok = with_index<count>(index, [&](auto i) {
        if constexpr (in_files[i]) return read(entry.value, std::get<i>(fields).get(out));
        else return true;
      });
      if (!read_ok) return false;
    }
    bool ok = true;
    std::size_t index = 0;
    reflect::for_each_field<R>([&](const auto& field) {
      using Member = typename std::remove_cvref_t<decltype(field)>::Type;
      const std::size_t i = index++;
      if (!ok || seen[i] || !in_files[i]) return;
      if constexpr (is_optional<Member>) {
        field.get(out).reset();
      } else {
        ok = fail(record.at, fmt::format("missing field `{}` in {}", field.name, R::type_name));
      }
    });
    return ok;
  }
};

}  // namespace detail

// Reads a value tree into T, with the extensions its file switched on.
template <class T>
Result<T> from_value(const Value& value, Extensions extensions = {}) {
  detail::Decoder decoder{extensions};
  T out{};
  if (!decoder.read(value, out)) return decoder.take_error();
  return out;
}

}  // namespace engine::ron
