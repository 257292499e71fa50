#pragma once
// Dense per-type numbers and readable type names. The world indexes its component storages,
// resources and event queues by these numbers, so no hashing happens on hot paths.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "engine/base/type_spelling.hpp"

namespace engine {

using TypeId = uint32_t;

namespace detail {
inline TypeId next_type_id() noexcept {
  static std::atomic<TypeId> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

template <class T>
struct TypeIdOf {
  static TypeId get() noexcept {
    static const TypeId id = next_type_id();
    return id;
  }
};

template <class T>
constexpr std::string_view pretty_type_name() {
  std::string_view f = __PRETTY_FUNCTION__;  // "... [with T = ns::Type; ...]"
  constexpr std::string_view key = "T = ";
  auto begin = f.find(key) + key.size();
  int depth = 0;
  auto end = begin;
  for (; end < f.size(); ++end) {
    char c = f[end];
    if (c == '<' || c == '(' || c == '[') ++depth;
    if (c == '>' || c == ')') --depth;
    if (depth == 0 && (c == ';' || c == ']')) break;
    if (c == ']') --depth;
  }
  return f.substr(begin, end - begin);
}

template <class T>
inline constexpr std::string_view raw_type_name = pretty_type_name<T>();
}  // namespace detail

// A small number unique to T (cv-qualifiers ignored), assigned on first use.
template <class T>
TypeId type_id() noexcept {
  return detail::TypeIdOf<std::remove_cv_t<T>>::get();
}

// The fully qualified C++ name of T, e.g. "mechanics_core::map::MapMarkerDB". The one-line
// newtypes and units of engine/reflect go by their own name ("LookDirection"), not by the spelling
// of the template instance behind them.
template <class T>
constexpr std::string_view type_name() {
  using U = std::remove_cv_t<T>;
  if constexpr (requires { U::names_itself; }) {
    return U::type_name;
  } else {
    return detail::spelled_name<detail::raw_type_name<U>>;
  }
}

}  // namespace engine
