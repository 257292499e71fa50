#pragma once
// MessagePack for every record described with engine/reflect: the form the server stores its
// records in.
//
// Writing (writer.hpp has the byte forms) gives one form only:
//   records       an array of the described fields, in declaration order; no names. Fields the
//                 description leaves out are not stored.
//   unsigned      the smallest form; signed the smallest form, non-negative ones as unsigned
//   u128          bin 8 of 16 bytes, most significant first
//   bool, string  as such; std::vector an array of its elements; std::array<E, N> an array of N
//   plain enums   the variant's name as a string
//
//   std::vector<uint8_t> bytes = engine::msgpack::encode(record);
//   engine::Expected<Player, engine::msgpack::Error> back = engine::msgpack::decode<Player>(bytes);
//
// Reading accepts much more than that, and fails with one message text (reader.hpp):
//   records       an array (field i is element i; too few: "invalid length {n}, expected struct
//                 {Name} with {K} elements"; too many: "array had incorrect length, expected {K}"
//                 once the K fields are read), a map keyed by field name or declaration index in
//                 any order (unknown keys are skipped with their values; "duplicate field `x`";
//                 "missing field `x`" once every entry is read), or a bin value whose bytes are
//                 the elements
//   integers      any integer form whose value fits ("u8", "u16", "u32", "usize", "i32", ...)
//   u128          bin 8 of 16 bytes, or any integer form (a signed one sign-extended)
//   bool          only the two booleans
//   string        a string or a bin value holding valid UTF-8
//   lists, std::array   an array, or a bin value whose bytes are the elements
//   plain enums   the name as string or bin, the index as an unsigned integer, or a map with one
//                 entry from the name (or index) to nil
// Values read only from the start of the input: bytes after the first complete value are ignored.
// Lists reserve at most 1 MiB ahead of the elements that actually arrive.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "engine/base/expected.hpp"
#include "engine/math/u128.hpp"
#include "engine/msgpack/reader.hpp"
#include "engine/msgpack/writer.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/shapes.hpp"

namespace engine::msgpack {

namespace detail {

using reflect::is_vector;
using reflect::is_array;

template <class T>
inline constexpr bool unsupported = false;

template <class T>
using MemberOf = typename std::remove_cvref_t<T>::Type;

// The name an integer type has in the messages.
template <reflect::IntegerNumber T>
constexpr std::string_view integer_name() {
  if constexpr (std::unsigned_integral<T>) {
    if constexpr (sizeof(T) == 1) return "u8";
    if constexpr (sizeof(T) == 2) return "u16";
    if constexpr (sizeof(T) == 4) return "u32";
    return "usize";  // the stored records' 64-bit integers are indexes
  } else {
    if constexpr (sizeof(T) == 1) return "i8";
    if constexpr (sizeof(T) == 2) return "i16";
    if constexpr (sizeof(T) == 4) return "i32";
    return "i64";
  }
}

// A list reserves at most this much ahead of the elements that actually arrive.
inline constexpr std::size_t kMaxReserveBytes = std::size_t{1} << 20;

// An integer 0–255 in its smallest MessagePack form: a bin value's byte handed out as an element.
struct ByteElement {
  std::array<uint8_t, 2> bytes{};
  std::size_t size = 0;
  explicit ByteElement(uint8_t b) {
    if (b < 0x80) {
      bytes = {b, 0};
      size = 1;
    } else {
      bytes = {0xcc, b};
      size = 2;
    }
  }
  std::span<const uint8_t> span() const { return {bytes.data(), size}; }
};

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Writing

template <class T>
void write(Writer& w, const T& value) {
  if constexpr (std::same_as<T, bool>) {
    w.boolean(value);
  } else if constexpr (reflect::IntegerNumber<T> && std::unsigned_integral<T>) {
    w.unsigned_integer(value);
  } else if constexpr (reflect::IntegerNumber<T>) {
    w.signed_integer(value);
  } else if constexpr (std::same_as<T, engine::u128>) {
    w.u128(value);
  } else if constexpr (std::same_as<T, std::string>) {
    w.string(value);
  } else if constexpr (detail::is_vector<T> || detail::is_array<T>) {
    w.array_header(value.size());
    for (const auto& element : value) write(w, element);
  } else if constexpr (reflect::DescribedEnum<T>) {
    w.string(reflect::variant_name(value));
  } else if constexpr (reflect::Record<T>) {
    w.array_header(reflect::field_count<T>());
    reflect::for_each_member(value, [&](std::string_view, const auto& member) { write(w, member); });
  } else {
    static_assert(detail::unsupported<T>, "no MessagePack form for this type");
  }
}

template <class T>
std::vector<uint8_t> encode(const T& value) {
  Writer w;
  write(w, value);
  return std::move(w).bytes();
}

// ---------------------------------------------------------------------------------------------
// Reading

template <class T>
bool read(Reader& r, T& out);

namespace detail {

template <reflect::IntegerNumber T>
bool read_integer(Reader& r, T& out) {
  constexpr std::string_view expected = integer_name<T>();
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  if (is_integer_marker(m)) {
    engine::i128 value = 0;
    if (!r.integer(m, value)) return false;
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
      return r.fail(Reader::invalid_value(Reader::integer_words(value), expected));
    }
    out = static_cast<T>(value);
    return true;
  }
  if (m == 0xc0 || m == 0xc2 || m == 0xc3 || is_float_marker(m)) return r.fail_unexpected(m, expected);
  return r.fail(Reader::wrong_marker(m));
}

inline bool read_bool(Reader& r, bool& out) {
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  if (m == 0xc2 || m == 0xc3) {
    out = m == 0xc3;
    return true;
  }
  if (is_integer_marker(m) || m == 0xc0 || is_float_marker(m)) return r.fail_unexpected(m, "a boolean");
  return r.fail(Reader::wrong_marker(m));
}

inline bool read_u128(Reader& r, engine::u128& out) {
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  if (m == 0xc4) {
    uint64_t length = 0;
    if (!r.data(1, length)) return false;
    if (length != 16) return r.fail("array had incorrect length, expected 16");
    std::span<const uint8_t> bytes;
    if (!r.body(16, bytes)) return false;
    out = 0;
    for (uint8_t b : bytes) out = (out << 8) | b;
    return true;
  }
  if (m >= 0x90 && m <= 0x9f) return r.fail("array had incorrect length, expected 16");
  if (is_integer_marker(m)) {
    engine::i128 value = 0;
    if (!r.integer(m, value)) return false;
    out = static_cast<engine::u128>(value);
    return true;
  }
  return r.fail(Reader::wrong_marker(m));
}

inline bool read_string(Reader& r, std::string& out) {
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  if (is_string_marker(m) || is_bin_marker(m)) {
    std::size_t n = 0;
    std::span<const uint8_t> text;
    if (!r.length(m, n) || !r.body(n, text)) return false;
    if (auto fault = check_utf8(text)) {
      if (is_bin_marker(m)) return r.fail(Reader::invalid_value("byte array", "a string"));
      return r.fail("string found to be invalid utf8: " + utf8_fault_text(*fault));
    }
    out.assign(reinterpret_cast<const char*>(text.data()), text.size());
    return true;
  }
  return r.fail_unexpected(m, "a string");
}

// The elements of a positional form: `count` of them, each handed to read_element(i) in turn.
// Fails with the short-length error when fewer than `wanted` are present; the surplus is the
// caller's to judge.
template <class F>
bool read_elements(Reader& r, std::size_t count, std::size_t wanted, std::string_view length_text, F&& read_element) {
  for (std::size_t i = 0; i < wanted; ++i) {
    if (i == count) return r.fail(Reader::invalid_length(i, length_text));
    if (!read_element(i)) return false;
  }
  return true;
}

// A positional form given as a bin value: its bytes are the elements, no level is taken and no
// surplus is looked at.
template <class F>
bool read_byte_elements(Reader& r, uint8_t m, std::size_t wanted, std::string_view length_text, F&& read_element) {
  std::size_t n = 0;
  std::span<const uint8_t> bytes;
  if (!r.length(m, n) || !r.body(n, bytes)) return false;
  return read_elements(r, bytes.size(), wanted, length_text, [&](std::size_t i) {
    const ByteElement element(bytes[i]);
    return r.from_bytes(element.span(), [&] { return read_element(i); });
  });
}

template <class T>
bool read_array(Reader& r, T& out) {
  constexpr std::size_t N = std::tuple_size_v<T>;
  static const std::string expected = fmt::format("an array of length {}", N);
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  auto element = [&](std::size_t i) { return read(r, out[i]); };
  if (is_bin_marker(m)) return read_byte_elements(r, m, N, expected, element);
  if (!is_array_marker(m)) return r.fail_unexpected(m, expected);
  std::size_t n = 0;
  if (!r.length(m, n) || !r.enter()) return false;
  if (!read_elements(r, n, N, expected, element)) return false;
  if (n > N) return r.fail(fmt::format("array had incorrect length, expected {}", N));
  r.leave();
  return true;
}

template <class T>
bool read_list(Reader& r, T& out) {
  using Element = typename T::value_type;
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  out.clear();
  auto element = [&](std::size_t) {
    Element value{};
    if (!read(r, value)) return false;
    out.push_back(std::move(value));
    return true;
  };
  if (is_bin_marker(m)) {
    std::size_t n = 0;
    std::span<const uint8_t> bytes;
    if (!r.length(m, n) || !r.body(n, bytes)) return false;
    for (uint8_t b : bytes) {
      const ByteElement byte(b);
      if (!r.from_bytes(byte.span(), [&] { return element(0); })) return false;
    }
    return true;
  }
  if (!is_array_marker(m)) return r.fail_unexpected(m, "a sequence");
  std::size_t n = 0;
  if (!r.length(m, n) || !r.enter()) return false;
  out.reserve(std::min(n, std::max<std::size_t>(1, kMaxReserveBytes / sizeof(Element))));
  for (std::size_t i = 0; i < n; ++i) {
    if (!element(i)) return false;
  }
  r.leave();
  return true;
}

// The names of a plain enum's variants for "unknown variant" messages: "one of `A`, `B`".
template <class E>
const std::string& variant_list() {
  static const std::string text = [] {
    constexpr auto description = reflect::enum_description<E>();
    std::string list = "one of ";
    for (std::size_t i = 0; i < description.variants.size(); ++i) {
      if (i > 0) list += ", ";
      list += fmt::format("`{}`", description.variants[i].name);
    }
    return list;
  }();
  return text;
}

// A variant given by name (string or bin) or by index (unsigned integer).
template <class E>
bool read_variant_identifier(Reader& r, E& out) {
  constexpr auto description = reflect::enum_description<E>();
  constexpr std::size_t count = description.variants.size();
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  if (is_string_marker(m) || is_bin_marker(m)) {
    std::size_t n = 0;
    std::span<const uint8_t> bytes;
    if (!r.length(m, n) || !r.body(n, bytes)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const auto& variant : description.variants) {
      if (variant.name == text) {
        out = variant.value;
        return true;
      }
    }
    std::string shown;
    if (is_string_marker(m)) {
      if (auto fault = check_utf8(bytes)) return r.fail("string found to be invalid utf8: " + utf8_fault_text(*fault));
      shown = std::string(text);
    } else {
      shown = lossy_utf8(bytes);
    }
    return r.fail(fmt::format("unknown variant `{}`, expected {}", shown, variant_list<E>()));
  }
  if (is_unsigned_marker(m)) {
    engine::i128 index = 0;
    if (!r.integer(m, index)) return false;
    if (index >= static_cast<engine::i128>(count)) {
      return r.fail(Reader::invalid_value(Reader::integer_words(index), fmt::format("variant index 0 <= i < {}", count)));
    }
    out = description.variants[static_cast<std::size_t>(index)].value;
    return true;
  }
  return r.fail_unexpected(m, "variant identifier");
}

template <class E>
bool read_enum(Reader& r, E& out) {
  const auto next = r.peek();
  if (next && is_map_marker(*next)) {
    uint8_t m = 0;
    std::size_t n = 0;
    if (!r.marker(m) || !r.length(m, n)) return false;
    if (n != 1) return r.fail(fmt::format("array had incorrect length, expected {}", n));
    if (!read_variant_identifier(r, out)) return false;
    uint8_t unit = 0;
    if (!r.marker(unit)) return false;
    if (unit != 0xc0) return r.fail(Reader::wrong_marker(unit));
    return true;
  }
  return read_variant_identifier(r, out);
}

// A map key naming a field of T: its declaration index, or none for a key that names no field.
template <class T>
bool read_field_key(Reader& r, std::optional<std::size_t>& out) {
  constexpr std::size_t count = reflect::field_count<T>();
  out.reset();
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  if (is_string_marker(m) || is_bin_marker(m)) {
    std::size_t n = 0;
    std::span<const uint8_t> bytes;
    if (!r.length(m, n) || !r.body(n, bytes)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t i = 0;
    reflect::for_each_field<T>([&](const auto& field) {
      if (!out && field.name == text) out = i;
      ++i;
    });
    return true;
  }
  if (is_unsigned_marker(m)) {
    engine::i128 index = 0;
    if (!r.integer(m, index)) return false;
    if (index < static_cast<engine::i128>(count)) out = static_cast<std::size_t>(index);
    return true;
  }
  return r.fail_unexpected(m, "field identifier");
}

// Reads field `index` of a record.
template <class T>
bool read_field(Reader& r, T& out, std::size_t index) {
  bool ok = false;
  std::size_t i = 0;
  reflect::for_each_field<T>([&](const auto& field) {
    if (i++ == index) ok = read(r, field.get(out));
  });
  return ok;
}

template <class T>
std::string_view field_name(std::size_t index) {
  std::string_view name;
  std::size_t i = 0;
  reflect::for_each_field<T>([&](const auto& field) {
    if (i++ == index) name = field.name;
  });
  return name;
}

template <class T>
bool read_record(Reader& r, T& out) {
  constexpr std::size_t K = reflect::field_count<T>();
  static const std::string name = fmt::format("struct {}", T::type_name);
  static const std::string length_text = fmt::format("struct {} with {} elements", T::type_name, K);
  uint8_t m = 0;
  if (!r.marker(m)) return false;
  auto field = [&](std::size_t i) { return read_field(r, out, i); };
  if (is_bin_marker(m)) return read_byte_elements(r, m, K, length_text, field);
  if (is_array_marker(m)) {
    std::size_t n = 0;
    if (!r.length(m, n) || !r.enter()) return false;
    if (!read_elements(r, n, K, length_text, field)) return false;
    if (n > K) return r.fail(fmt::format("array had incorrect length, expected {}", K));
    r.leave();
    return true;
  }
  if (is_map_marker(m)) {
    std::size_t n = 0;
    if (!r.length(m, n) || !r.enter()) return false;
    std::array<bool, K> seen{};
    for (std::size_t e = 0; e < n; ++e) {
      std::optional<std::size_t> key;
      if (!read_field_key<T>(r, key)) return false;
      if (!key) {
        if (!r.skip_value()) return false;
        continue;
      }
      if (seen[*key]) return r.fail(fmt::format("duplicate field `{}`", field_name<T>(*key)));
      if (!field(*key)) return false;
      seen[*key] = true;
    }
    for (std::size_t i = 0; i < K; ++i) {
      if (!seen[i]) return r.fail(fmt::format("missing field `{}`", field_name<T>(i)));
    }
    r.leave();
    return true;
  }
  return r.fail_unexpected(m, name);
}

}  // namespace detail

template <class T>
bool read(Reader& r, T& out) {
  if constexpr (std::same_as<T, bool>) {
    return detail::read_bool(r, out);
  } else if constexpr (reflect::IntegerNumber<T>) {
    return detail::read_integer(r, out);
  } else if constexpr (std::same_as<T, engine::u128>) {
    return detail::read_u128(r, out);
  } else if constexpr (std::same_as<T, std::string>) {
    return detail::read_string(r, out);
  } else if constexpr (detail::is_vector<T>) {
    return detail::read_list(r, out);
  } else if constexpr (detail::is_array<T>) {
    return detail::read_array(r, out);
  } else if constexpr (reflect::DescribedEnum<T>) {
    return detail::read_enum(r, out);
  } else if constexpr (reflect::Record<T>) {
    return detail::read_record(r, out);
  } else {
    static_assert(detail::unsupported<T>, "no MessagePack form for this type");
    return false;
  }
}

// One value of type T from the start of `bytes`; what follows it is not looked at.
template <class T>
engine::Expected<T, Error> decode(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  T value{};
  if (!read(r, value)) return r.error();
  return value;
}

}  // namespace engine::msgpack
