#pragma once
// Debug texts, the form the game's log lines use for "{:?}":
//
//   logger.info("Items before drop: {}", engine::debug(items));   // or "{:?}" with engine::debug
//   std::string text = engine::debug_string(state);                 // "Live(1, 0)"
//
// The text follows the value's kind:
//   records (engine/reflect)  "GridPosition { x: 3, y: -2 }", tuple records "Live(1, 0)",
//                             newtypes "Damage(5)", units "Casting"
//   enums                     plain: the variant name; with data: the active alternative,
//                             "Debuff(MagicalDefense(10))"
//   std::optional             "Some(5)", "None"
//   lists, arrays, spans      "[InventorySlot { item_id: 3, quantity: 1 }]"
//   maps / sets               "{2: [Cost(-5)]}" / "{1, 2}", in the container's order
//   pairs and tuples          "(3, -2)", a one-element tuple "(3,)"
//   strings / chars           quoted and escaped: "\"a\\n\"", 'x', '\''
//   bool, integers, u128      "true", "-12", "340282366920938463463374607431768211455"
//   f32/f64                   shortest digits, at least one decimal, exponent form outside
//                             1e-4 ≤ |v| < 1e16: "15.0", "-0.0", "1e16", "1.5e-7" (float.hpp)
//   Vec2, Vec3, Quat          "Vec2(1.0, -2.5)", "Vec3(1.0, 2.0, 0.0)" (they are tuple records)
//
// Any other type plugs in with a hook found by argument-dependent lookup, declared next to the
// type in its own namespace:
//
//   void debug_fmt(std::string& out, const Entity& e);   // appends "3v1"
//
// A hook wins over everything else (a record may keep its field description for the codecs and
// still print its own way; Duration prints "1.5s" like that). A hook that prints parts of a value
// calls engine::debug_to(out, part). A type with neither a description nor a hook does not compile.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/fmt/float.hpp"
#include "engine/math/u128.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine {

template <class T>
concept HasDebugHook = requires(std::string& out, const T& value) { debug_fmt(out, value); };

// Appends the debug text of value to out.
template <class T>
void debug_to(std::string& out, const T& value);

template <class T>
std::string debug_string(const T& value) {
  std::string out;
  debug_to(out, value);
  return out;
}

// fmt argument printing the debug text, with "{}" or "{:?}".
template <class T>
struct Debug {
  const T& value;
};

template <class T>
Debug<T> debug(const T& value) {
  return {value};
}

namespace debug_detail {

// Quoted, with Rust's escapes: \t \r \n \\ \0, the quote itself, other control characters as
// \u{1b}. Valid UTF-8 beyond ASCII is kept; a byte that is not valid UTF-8 prints as \xNN.
void write_quoted(std::string& out, std::string_view text, char quote);
void write_char(std::string& out, char32_t c);

template <class T>
concept Character = std::same_as<T, char> || std::same_as<T, char32_t>;

template <class T>
concept Integer = (std::integral<T> && !std::same_as<T, bool> && !Character<T> && !std::same_as<T, wchar_t> &&
                   !std::same_as<T, char8_t> && !std::same_as<T, char16_t>) ||
                  std::same_as<T, u128> || std::same_as<T, i128>;

template <class T>
concept StringLike = std::convertible_to<const T&, std::string_view>;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
concept MapLike = std::ranges::input_range<const T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};

template <class T>
concept SetLike = std::ranges::input_range<const T> && !MapLike<T> && requires { typename T::key_type; };

template <class T>
concept TupleLike = requires { std::tuple_size<T>::value; };

template <class T>
inline constexpr bool no_debug_form = false;

template <class Range>
void write_elements(std::string& out, const Range& range, char open, char close) {
  out += open;
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += ", ";
    first = false;
    if constexpr (MapLike<Range>) {
      debug_to(out, element.first);
      out += ": ";
      debug_to(out, element.second);
    } else {
      debug_to(out, element);
    }
  }
  out += close;
}

template <class T>
void write_record(std::string& out, const T& value) {
  out += T::type_name;
  constexpr auto shape = reflect::shape_of<T>();
  if constexpr (shape == reflect::Shape::Unit || reflect::field_count<T>() == 0) {
    return;
  } else if constexpr (shape == reflect::Shape::Tuple) {
    out += '(';
    bool first = true;
    reflect::for_each_member(value, [&](std::string_view, const auto& member) {
      if (!first) out += ", ";
      first = false;
      debug_to(out, member);
    });
    out += ')';
  } else {
    out += " { ";
    bool first = true;
    reflect::for_each_member(value, [&](std::string_view name, const auto& member) {
      if (!first) out += ", ";
      first = false;
      out += name;
      out += ": ";
      debug_to(out, member);
    });
    out += " }";
  }
}

}  // namespace debug_detail

template <class T>
void debug_to(std::string& out, const T& value) {
  using namespace debug_detail;
  if constexpr (HasDebugHook<T>) {
    debug_fmt(out, value);
  } else if constexpr (std::same_as<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (Character<T>) {
    write_char(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<T>>(value)));
  } else if constexpr (std::same_as<T, u128> || std::same_as<T, i128>) {
    fmt::format_to(std::back_inserter(out), "{}", value);
  } else if constexpr (Integer<T>) {
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
  } else if constexpr (Float<T>) {
    out += debug_text(value).view();
  } else if constexpr (StringLike<T>) {
    write_quoted(out, std::string_view(value), '"');
  } else if constexpr (is_optional<T>::value) {
    if (value) {
      out += "Some(";
      debug_to(out, *value);
      out += ')';
    } else {
      out += "None";
    }
  } else if constexpr (reflect::DescribedEnum<T>) {
    auto name = reflect::variant_name(value);
    if (name.empty()) {
      debug_to(out, static_cast<std::underlying_type_t<T>>(value));  // a value outside the description
    } else {
      out += name;
    }
  } else if constexpr (reflect::DataEnum<T>) {
    std::visit([&](const auto& alternative) { debug_to(out, alternative); }, value.variant());
  } else if constexpr (reflect::Record<T>) {
    write_record(out, value);
  } else if constexpr (MapLike<T> || SetLike<T>) {
    write_elements(out, value, '{', '}');
  } else if constexpr (std::ranges::input_range<const T>) {
    write_elements(out, value, '[', ']');
  } else if constexpr (TupleLike<T>) {
    out += '(';
    std::apply(
        [&](const auto&... elements) {
          std::size_t i = 0;
          ((out += (i++ == 0 ? "" : ", "), debug_to(out, elements)), ...);
          (void)i;
        },
        value);
    if constexpr (std::tuple_size_v<T> == 1) out += ',';
    out += ')';
  } else {
    static_assert(no_debug_form<T>,
                  "no debug text for this type: describe it with engine/reflect or give it a "
                  "debug_fmt(std::string&, const T&) hook");
  }
}

}  // namespace engine

template <class T>
struct fmt::formatter<engine::Debug<T>> {
  constexpr auto parse(format_parse_context& ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '?') ++it;
    if (it != ctx.end() && *it != '}') throw format_error("debug: only \"{}\" and \"{:?}\" are supported");
    return it;
  }

  auto format(const engine::Debug<T>& d, format_context& ctx) const -> decltype(ctx.out()) {
    if constexpr (engine::Float<T>) {
      auto text = engine::debug_text(d.value);
      return std::copy(text.chars, text.chars + text.size, ctx.out());
    } else {
      std::string text;
      engine::debug_to(text, d.value);
      return std::copy(text.begin(), text.end(), ctx.out());
    }
  }
};
