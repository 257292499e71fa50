#pragma once
// The wire codec: one binary form for every record described with engine/reflect, the form client
// events, server events and replicated components travel in. Little-endian, no field names, no
// padding:
//
//   bool                    one byte, 0 or 1
//   u8                      one raw byte
//   u16, u32, u64           variable length (writer.hpp); a list or string length is a u64
//   u128                    variable length, with the 16-byte form beyond 64 bits
//   f32                     4 bytes IEEE-754
//   std::string             length, then the UTF-8 bytes
//   std::vector<T>          count, then the elements
//   std::array, pair, tuple the elements, no count
//   records                 their fields in declaration order (newtypes: the one value; units:
//                           nothing); fields a record does not describe do not travel and keep
//                           their default value when decoded
//   enums                   the variant index (variable length), then the variant's fields
//   engine::Entity          generation × 2^32 + index as a u64; below 2^32 is refused
//   engine::Duration        seconds u64, nanoseconds u32; nanoseconds of a second or more carry
//                           into the seconds when decoded (overflow is refused)
//
//   engine::wire::Bytes bytes = engine::wire::encode(ChatMessageSend{"hi", ChatChannel::Team});
//   engine::Expected<ChatMessageSend, engine::wire::Error> back = engine::wire::decode<ChatMessageSend>(bytes);
//
// Anything else (signed integers, f64, optional values, maps, lists of zero-size elements) has no
// wire form: encoding or decoding such a record does not compile, and `Encodable<T>` says so
// beforehand. Decoding is strict (reader.hpp); a failed decode returns an Error and no value.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/expected.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/math/u128.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/shapes.hpp"
#include "engine/time/duration.hpp"
#include "engine/wire/error.hpp"
#include "engine/wire/reader.hpp"
#include "engine/wire/writer.hpp"

namespace engine::wire {

namespace detail {

using reflect::is_vector;
using reflect::is_array;
using reflect::is_tuple;

// Unsigned integers of 16 to 64 bits: the variable-length form. Characters and bool are not numbers.
template <class T>
concept Varint = std::unsigned_integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                 !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                 !std::same_as<T, char32_t> && (sizeof(T) >= 2) && (sizeof(T) <= 8);

template <class T>
inline constexpr bool unsupported = false;

template <class Tuple, std::size_t... I>
constexpr bool all_elements(auto&& check, std::index_sequence<I...>) {
  return (check(std::type_identity<std::tuple_element_t<I, Tuple>>{}) && ...);
}

template <class T>
using FieldTuple = decltype(reflect::fields_of<T>());

template <class T>
using MemberOf = typename std::remove_cvref_t<T>::Type;

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// What has a wire form, and its smallest size

template <class T>
constexpr bool encodable();

// The fewest bytes an encoded T can take.
template <class T>
constexpr std::size_t min_size() {
  if constexpr (std::same_as<T, bool> || std::same_as<T, uint8_t>) {
    return 1;
  } else if constexpr (detail::Varint<T> || std::same_as<T, u128>) {
    return 1;
  } else if constexpr (std::same_as<T, float>) {
    return 4;
  } else if constexpr (std::same_as<T, std::string> || detail::is_vector<T>) {
    return 1;
  } else if constexpr (std::same_as<T, Entity>) {
    return 9;  // a value of 2^32 or more needs the 8-byte form
  } else if constexpr (detail::is_array<T>) {
    return std::tuple_size_v<T> * min_size<typename T::value_type>();
  } else if constexpr (detail::is_tuple<T>) {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return (std::size_t{0} + ... + min_size<std::tuple_element_t<I, T>>());
    }(std::make_index_sequence<std::tuple_size_v<T>>{});
  } else if constexpr (reflect::DataEnum<T>) {
    std::size_t smallest = std::numeric_limits<std::size_t>::max();
    reflect::for_each_alternative<T>([&](auto alternative, std::size_t) {
      smallest = std::min(smallest, min_size<typename decltype(alternative)::type>());
    });
    return 1 + smallest;
  } else if constexpr (reflect::DescribedEnum<T>) {
    return 1;
  } else if constexpr (reflect::Record<T>) {
    std::size_t total = 0;
    reflect::for_each_field<T>([&](const auto& field) { total += min_size<detail::MemberOf<decltype(field)>>(); });
    return total;
  } else {
    return 0;
  }
}

template <class T>
constexpr bool encodable() {
  if constexpr (std::same_as<T, bool> || std::same_as<T, uint8_t> || detail::Varint<T> || std::same_as<T, u128> ||
                std::same_as<T, float> || std::same_as<T, std::string> || std::same_as<T, Entity>) {
    return true;
  } else if constexpr (detail::is_vector<T>) {
    // A list of elements that take no bytes could announce any count in a few bytes.
    return encodable<typename T::value_type>() && min_size<typename T::value_type>() > 0;
  } else if constexpr (detail::is_array<T>) {
    return encodable<typename T::value_type>();
  } else if constexpr (detail::is_tuple<T>) {
    return detail::all_elements<T>([]<class E>(std::type_identity<E>) { return encodable<E>(); },
                                   std::make_index_sequence<std::tuple_size_v<T>>{});
  } else if constexpr (reflect::DataEnum<T>) {
    bool all = true;
    reflect::for_each_alternative<T>(
        [&](auto alternative, std::size_t) { all = all && encodable<typename decltype(alternative)::type>(); });
    return all;
  } else if constexpr (reflect::DescribedEnum<T>) {
    return true;
  } else if constexpr (reflect::Record<T>) {
    bool all = true;
    reflect::for_each_field<T>([&](const auto& field) { all = all && encodable<detail::MemberOf<decltype(field)>>(); });
    return all;
  } else {
    return false;
  }
}

template <class T>
concept Encodable = encodable<T>();

// ---------------------------------------------------------------------------------------------
// Writing

template <class T>
void write(Writer& w, const T& value) {
  if constexpr (std::same_as<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::same_as<T, uint8_t>) {
    w.u8(value);
  } else if constexpr (detail::Varint<T>) {
    w.varint(value);
  } else if constexpr (std::same_as<T, u128>) {
    w.varint128(value);
  } else if constexpr (std::same_as<T, float>) {
    w.f32(value);
  } else if constexpr (std::same_as<T, std::string>) {
    w.text(value);
  } else if constexpr (std::same_as<T, Entity>) {
    w.varint(value.to_bits());
  } else if constexpr (detail::is_vector<T>) {
    static_assert(min_size<typename T::value_type>() > 0, "a wire list needs elements that take bytes");
    w.varint(value.size());
    for (const auto& element : value) write(w, element);
  } else if constexpr (detail::is_array<T>) {
    for (const auto& element : value) write(w, element);
  } else if constexpr (detail::is_tuple<T>) {
    std::apply([&](const auto&... elements) { (write(w, elements), ...); }, value);
  } else if constexpr (reflect::DataEnum<T>) {
    w.varint(value.variant().index());
    std::visit([&](const auto& alternative) { write(w, alternative); }, value.variant());
  } else if constexpr (reflect::DescribedEnum<T>) {
    static constexpr auto description = reflect::enum_description<T>();
    const auto index = description.index_of(value);
    // A value outside the declared variants (a cast) goes out as its number; the peer refuses it.
    w.varint(index ? *index : static_cast<uint64_t>(static_cast<std::underlying_type_t<T>>(value)));
  } else if constexpr (reflect::Record<T>) {
    reflect::for_each_member(value, [&](std::string_view, const auto& member) { write(w, member); });
  } else {
    static_assert(detail::unsupported<T>,
                  "no wire form for this type: use bool, u8/u16/u32/u64/u128, f32, std::string, std::vector, "
                  "std::array, pair/tuple, engine::Entity, or a type described with engine/reflect");
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace detail {

// A list reserves at most this much ahead of the elements that actually arrive.
inline constexpr std::size_t kMaxReserveBytes = std::size_t{1} << 20;

inline bool read_index(Reader& r, std::size_t variants, std::size_t& out) {
  const std::size_t at = r.position();
  uint64_t index = 0;
  if (!r.varint(index, UINT32_MAX)) return false;
  if (index >= variants) return r.fail(ErrorKind::InvalidValue, at);
  out = static_cast<std::size_t>(index);
  return true;
}

}  // namespace detail

template <class T>
bool read(Reader& r, T& out) {
  if constexpr (std::same_as<T, bool>) {
    return r.boolean(out);
  } else if constexpr (std::same_as<T, uint8_t>) {
    return r.u8(out);
  } else if constexpr (detail::Varint<T>) {
    uint64_t value = 0;
    if (!r.varint(value, std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(value);
    return true;
  } else if constexpr (std::same_as<T, u128>) {
    return r.varint128(out);
  } else if constexpr (std::same_as<T, float>) {
    return r.f32(out);
  } else if constexpr (std::same_as<T, std::string>) {
    return r.text(out);
  } else if constexpr (std::same_as<T, Entity>) {
    const std::size_t at = r.position();
    uint64_t bits = 0;
    if (!r.varint(bits, UINT64_MAX)) return false;
    const auto entity = Entity::from_bits(bits);
    if (!entity) return r.fail(ErrorKind::InvalidEntity, at);
    out = *entity;
    return true;
  } else if constexpr (detail::is_vector<T>) {
    using Element = typename T::value_type;
    static_assert(min_size<Element>() > 0, "a wire list needs elements that take bytes");
    std::size_t count = 0;
    if (!r.count(count, min_size<Element>())) return false;
    out.clear();
    out.reserve(std::min(count, std::max<std::size_t>(1, detail::kMaxReserveBytes / sizeof(Element))));
    for (std::size_t i = 0; i < count; ++i) {
      Element element{};
      if (!read(r, element)) return false;
      out.push_back(std::move(element));
    }
    return true;
  } else if constexpr (detail::is_array<T>) {
    for (auto& element : out) {
      if (!read(r, element)) return false;
    }
    return true;
  } else if constexpr (detail::is_tuple<T>) {
    return std::apply([&](auto&... elements) { return (read(r, elements) && ...); }, out);
  } else if constexpr (reflect::DataEnum<T>) {
    constexpr std::size_t variants = reflect::alternative_count<T>();
    std::size_t index = 0;
    if (!detail::read_index(r, variants, index)) {
      r.locate(T::type_name, {});
      return false;
    }
    bool ok = false;
    reflect::for_each_alternative<T>([&](auto alternative, std::size_t i) {
      if (i != index) return;
      typename decltype(alternative)::type payload{};
      ok = read(r, payload);
      if (ok) out = T{std::move(payload)};
    });
    return ok;
  } else if constexpr (reflect::DescribedEnum<T>) {
    static constexpr auto description = reflect::enum_description<T>();
    std::size_t index = 0;
    if (!detail::read_index(r, description.variants.size(), index)) {
      r.locate(description.name, {});
      return false;
    }
    out = description.variants[index].value;
    return true;
  } else if constexpr (reflect::Record<T>) {
    const std::size_t at = r.position();
    bool ok = true;
    reflect::for_each_field<T>([&](const auto& field) {
      if (!ok) return;
      ok = read(r, field.get(out));
      // A newtype's one field has no name worth showing.
      if (!ok) r.locate(T::type_name, reflect::field_count<T>() == 1 && field.name == "0" ? "" : field.name);
    });
    if constexpr (std::same_as<T, Duration>) {
      if (ok && out.nanos >= Duration::kNanosPerSec) {
        const uint64_t carry = out.nanos / Duration::kNanosPerSec;
        if (out.secs > UINT64_MAX - carry) {
          r.fail(ErrorKind::OutOfRange, at);
          r.locate(T::type_name, "nanos");
          return false;
        }
        out.secs += carry;
        out.nanos %= Duration::kNanosPerSec;
      }
    }
    return ok;
  } else {
    static_assert(detail::unsupported<T>,
                  "no wire form for this type: use bool, u8/u16/u32/u64/u128, f32, std::string, std::vector, "
                  "std::array, pair/tuple, engine::Entity, or a type described with engine/reflect");
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Whole messages

// Appends the encoded value to `out`.
template <class T>
void encode(const T& value, Bytes& out) {
  Writer w(out);
  write(w, value);
}

template <class T>
Bytes encode(const T& value) {
  Bytes out;
  encode(value, out);
  return out;
}

// One whole message holding exactly one T: a value, or why the message was refused (bytes left
// over included).
template <class T>
Expected<T, Error> decode(std::span<const uint8_t> message, Options options = {}) {
  Reader r(message, options);
  T value{};
  if (!read(r, value)) return r.error();
  if (!r.at_end()) return Error{ErrorKind::TrailingBytes, r.position(), {}, {}};
  return value;
}

// ---------------------------------------------------------------------------------------------
// Layout text: the shape of T's wire form, without field names ("ChatMessageSend(str,ChatChannel#2)").
// Two builds whose records give the same text write the same bytes for them.

template <class T>
void layout_to(std::string& out) {
  if constexpr (std::same_as<T, bool>) {
    out += "bool";
  } else if constexpr (std::same_as<T, uint8_t>) {
    out += "u8";
  } else if constexpr (detail::Varint<T>) {
    out += sizeof(T) == 2 ? "u16" : sizeof(T) == 4 ? "u32" : "u64";
  } else if constexpr (std::same_as<T, u128>) {
    out += "u128";
  } else if constexpr (std::same_as<T, float>) {
    out += "f32";
  } else if constexpr (std::same_as<T, std::string>) {
    out += "str";
  } else if constexpr (std::same_as<T, Entity>) {
    out += "entity";
  } else if constexpr (detail::is_vector<T>) {
    out += '[';
    layout_to<typename T::value_type>(out);
    out += ']';
  } else if constexpr (detail::is_array<T>) {
    out += '[';
    layout_to<typename T::value_type>(out);
    out += ';';
    out += std::to_string(std::tuple_size_v<T>);
    out += ']';
  } else if constexpr (detail::is_tuple<T>) {
    out += '(';
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((out += (I == 0 ? "" : ","), layout_to<std::tuple_element_t<I, T>>(out)), ...);
    }(std::make_index_sequence<std::tuple_size_v<T>>{});
    out += ')';
  } else if constexpr (reflect::DataEnum<T>) {
    out += T::type_name;
    out += '{';
    reflect::for_each_alternative<T>([&](auto alternative, std::size_t i) {
      if (i > 0) out += '|';
      layout_to<typename decltype(alternative)::type>(out);
    });
    out += '}';
  } else if constexpr (reflect::DescribedEnum<T>) {
    static constexpr auto description = reflect::enum_description<T>();
    out += description.name;
    out += '#';
    out += std::to_string(description.variants.size());
  } else if constexpr (reflect::Record<T>) {
    out += T::type_name;
    if constexpr (reflect::field_count<T>() > 0) {
      out += '(';
      std::size_t i = 0;
      reflect::for_each_field<T>([&](const auto& field) {
        if (i++ > 0) out += ',';
        layout_to<detail::MemberOf<decltype(field)>>(out);
      });
      out += ')';
    }
  } else {
    static_assert(detail::unsupported<T>, "no wire form for this type");
  }
}

template <class T>
std::string layout() {
  std::string out;
  layout_to<T>(out);
  return out;
}

}  // namespace engine::wire
