#pragma once
// What kind of standard container or number a field's type is, for the codecs that walk record
// descriptions (RON, JSON, YAML, MessagePack, the wire form, entity mapping).

#include <array>
#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::reflect {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool is_vector = false;
template <class T, class A>
inline constexpr bool is_vector<std::vector<T, A>> = true;

template <class T>
inline constexpr bool is_map = false;
template <class K, class V, class C, class A>
inline constexpr bool is_map<std::map<K, V, C, A>> = true;

template <class T>
inline constexpr bool is_array = false;
template <class T, std::size_t N>
inline constexpr bool is_array<std::array<T, N>> = true;

// Pairs and tuples: a fixed list of differently typed elements.
template <class T>
inline constexpr bool is_tuple = false;
template <class A, class B>
inline constexpr bool is_tuple<std::pair<A, B>> = true;
template <class... Ts>
inline constexpr bool is_tuple<std::tuple<Ts...>> = true;

// Integers as numbers: bool and the character types are not.
template <class T>
concept IntegerNumber = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                        !std::same_as<T, char32_t>;

// The name an integer type has in messages: "u8" … "u64", "i8" … "i64".
template <IntegerNumber T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  if constexpr (sizeof(T) == 1) return s ? "i8" : "u8";
  else if constexpr (sizeof(T) == 2) return s ? "i16" : "u16";
  else if constexpr (sizeof(T) == 4) return s ? "i32" : "u32";
  else return s ? "i64" : "u64";
}

}  // namespace engine::reflect
