#pragma once
// Content numbers that become engine timers (durations, intervals, cooldowns, cast times) are
// checked when a file is read, so that no such value can fail later, in the middle of a match.
//
// A record names these fields in its description, next to fields():
//
//   static constexpr auto timer_lengths() { return std::tuple{&BuffDefinition::duration}; }
//   static constexpr auto timer_changes() { return std::tuple{&Cooldown::delta}; }
//   static constexpr auto timer_intervals() { return std::tuple{&TimedSpec::interval}; }
//
// A timer length (f32 seconds, or an optional of them) must convert to a duration: not negative,
// not NaN, not infinite, not too large. A timer change (a signed delta added to a length) must be
// finite and no larger in size than a length may be. A tick interval of zero or below means "one
// tick and no tick timer", so it may be any finite number no larger than a length may be.
//
// find_bad_timer_value walks a whole record through its description (nested records, lists,
// maps, optionals and enum variants) and reports the first value that breaks the rule, naming it
// by its path: "SpellDefinition.effects[1].type.Timed.duration is -1: ...".

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "engine/reflect/reflect.hpp"
#include "engine/time/duration.hpp"

namespace mechanics_core::util {

inline bool is_timer_length(float seconds) { return engine::Duration::try_from_secs_f32(seconds).has_value(); }

inline bool is_timer_change(float seconds) { return is_timer_length(std::fabs(seconds)); }

namespace timer_values_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsTupleLike : std::false_type {};
template <class A, class B>
struct IsTupleLike<std::pair<A, B>> : std::true_type {};
template <class... A>
struct IsTupleLike<std::tuple<A...>> : std::true_type {};

template <class T>
concept HasTimerLengths = requires { T::timer_lengths(); };
template <class T>
concept HasTimerChanges = requires { T::timer_changes(); };
template <class T>
concept HasTimerIntervals = requires { T::timer_intervals(); };

template <class A, class B>
constexpr bool same_member(A a, B b) {
  if constexpr (std::is_same_v<A, B>) {
    return a == b;
  } else {
    return false;
  }
}

// Whether `member` is one of the member pointers in `marked`.
template <class Member, class Marked>
constexpr bool is_marked(Member member, const Marked& marked) {
  return std::apply([&](const auto&... m) { return (same_member(m, member) || ...); }, marked);
}

template <class T>
constexpr bool is_length(const auto& fd) {
  if constexpr (HasTimerLengths<T>) return is_marked(fd.member, T::timer_lengths());
  return false;
}
template <class T>
constexpr bool is_change(const auto& fd) {
  if constexpr (HasTimerChanges<T>) return is_marked(fd.member, T::timer_changes());
  return false;
}
template <class T>
constexpr bool is_interval(const auto& fd) {
  if constexpr (HasTimerIntervals<T>) return is_marked(fd.member, T::timer_intervals());
  return false;
}

inline std::optional<std::string> check_seconds(const std::optional<float>& seconds, bool length,
                                                const std::string& path) {
  if (!seconds) return std::nullopt;
  if (length && !is_timer_length(*seconds)) {
    return fmt::format("{} is {}: a timer length must be a finite number of seconds, not negative", path, *seconds);
  }
  if (!length && !is_timer_change(*seconds)) {
    return fmt::format("{} is {}: a change of a timer length must be a finite number of seconds", path, *seconds);
  }
  return std::nullopt;
}

template <class T>
std::optional<std::string> walk(const T& value, const std::string& path);

template <class T>
std::optional<std::string> walk_record(const T& record, const std::string& path) {
  std::optional<std::string> bad;
  const bool newtype = engine::reflect::shape_of<T>() == engine::reflect::Shape::Tuple &&
                       engine::reflect::field_count<T>() == 1;
  engine::reflect::for_each_field<T>([&](const auto& fd) {
    if (bad) return;
    const auto& member = fd.get(record);
    const std::string inner = newtype ? path : fmt::format("{}.{}", path, fd.name);
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (std::is_same_v<M, float>) {
      if (is_interval<T>(fd) && !(member <= 0.0f ? std::isfinite(member) : is_timer_length(member))) {
        bad = fmt::format("{} is {}: a tick interval must be a finite number of seconds", inner, member);
        return;
      }
    }
    if constexpr (std::is_same_v<M, float> || std::is_same_v<M, std::optional<float>>) {
      if (is_length<T>(fd) || is_change<T>(fd)) {
        bad = check_seconds(std::optional<float>{member}, is_length<T>(fd), inner);
        if (bad) return;
      }
    }
    bad = walk(member, inner);
  });
  return bad;
}

template <class T>
std::optional<std::string> walk(const T& value, const std::string& path) {
  if constexpr (engine::reflect::DataEnum<T>) {
    return std::visit(
        [&](const auto& alt) {
          using Alt = std::remove_cvref_t<decltype(alt)>;
          return walk(alt, fmt::format("{}.{}", path, Alt::type_name));
        },
        value.variant());
  } else if constexpr (engine::reflect::Record<T>) {
    return walk_record(value, path);
  } else if constexpr (IsOptional<T>::value) {
    return value ? walk(*value, path) : std::nullopt;
  } else if constexpr (IsVector<T>::value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto bad = walk(value[i], fmt::format("{}[{}]", path, i))) return bad;
    }
    return std::nullopt;
  } else if constexpr (IsMap<T>::value) {
    for (const auto& [key, item] : value) {
      if (auto bad = walk(item, fmt::format("{}{{{}}}", path, key))) return bad;
    }
    return std::nullopt;
  } else if constexpr (IsTupleLike<T>::value) {
    return std::apply(
        [&](const auto&... items) {
          std::optional<std::string> bad;
          std::size_t i = 0;
          ((bad = bad ? bad : walk(items, fmt::format("{}.{}", path, i)), ++i), ...);
          return bad;
        },
        value);
  } else {
    return std::nullopt;  // numbers, text, plain enums: nothing below them
  }
}

}  // namespace timer_values_detail

// The first value of `record` that cannot become (or change) a timer, as a message naming it; or
// nothing when every marked value is usable.
template <engine::reflect::Record T>
std::optional<std::string> find_bad_timer_value(const T& record) {
  return timer_values_detail::walk(record, std::string{T::type_name});
}

}  // namespace mechanics_core::util
