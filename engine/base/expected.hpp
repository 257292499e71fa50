#pragma once
// Expected<T, E>: a value or an error (T may be void or a reference), the one value-or-error type
// of the engine and the game. Result is what a system returns when it can fail: an error stops
// the app (see engine/ecs/system.hpp).

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

template <class T, class E>
class [[nodiscard]] Expected {
  using Stored = std::conditional_t<std::is_reference_v<T>, std::reference_wrapper<std::remove_reference_t<T>>, T>;

 public:
  Expected(T value) : state_(std::in_place_index<0>, std::forward<T>(value)) {}
  Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Only valid when has_value().
  decltype(auto) value() & { return static_cast<T&>(std::get<0>(state_)); }
  decltype(auto) value() const& { return static_cast<const std::remove_reference_t<T>&>(std::get<0>(state_)); }
  decltype(auto) value() && { return static_cast<T&&>(std::get<0>(state_)); }
  decltype(auto) operator*() & { return value(); }
  decltype(auto) operator*() const& { return value(); }
  decltype(auto) operator*() && { return std::move(*this).value(); }
  auto* operator->() { return &value(); }
  auto* operator->() const { return &value(); }

  // Only valid when !has_value().
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<Stored, E> state_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  Expected(E error) : error_(std::move(error)) {}

  bool has_value() const { return !error_; }
  explicit operator bool() const { return has_value(); }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

// The error of a failed system: its message is logged when the app stops.
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

using Result = Expected<void, Error>;

}  // namespace engine
