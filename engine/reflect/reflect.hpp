#pragma once
// Record descriptions: every record the game reads or writes (content files, wire events, stored
// records, settings) is described once, here in the type itself, and every codec and the debug
// printer walk that one description.
//
// A record names itself and lists its fields in declaration order:
//
//   struct GridPosition {
//     int32_t x{};
//     int32_t y{};
//     static constexpr std::string_view type_name = "GridPosition";
//     static constexpr auto fields() {
//       return std::tuple{engine::reflect::field("x", &GridPosition::x),
//                         engine::reflect::field("y", &GridPosition::y)};
//     }
//   };
//
// A tuple-like record ("Live(1, 0)", or a newtype "Damage(5)") adds
//   static constexpr auto shape = engine::reflect::Shape::Tuple;
// and its fields' names are only used in messages. A record without fields() is a unit ("Loading").
//
// A plain enum (no payloads) is described by a function found through argument-dependent lookup:
//
//   enum class ItemKind : uint8_t { Potion, Treasure };
//   constexpr auto describe(ItemKind) {
//     return engine::reflect::enumeration<ItemKind>("ItemKind", {{"Potion", ItemKind::Potion},
//                                                                {"Treasure", ItemKind::Treasure}});
//   }
//
// An enum whose variants carry data derives from Enum<Alt...>; each alternative is a described
// record whose type_name is the variant's name, and the alternatives' order is the wire order:
//
//   namespace game_state { struct Loading { static constexpr std::string_view type_name = "Loading"; }; ... }
//   struct GameState : engine::reflect::Enum<game_state::Loading, game_state::Live, ...> {
//     using Enum::Enum;
//     static constexpr std::string_view type_name = "GameState";
//   };

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine::reflect {

enum class Shape : uint8_t {
  Record,  // Name { a: 1, b: 2 }
  Tuple,   // Name(1, 2); a newtype is a one-field tuple
  Unit,    // Name
};

template <class C, class M>
struct Field {
  using Class = C;
  using Type = M;
  std::string_view name;
  M C::*member;

  constexpr M& get(C& object) const { return object.*member; }
  constexpr const M& get(const C& object) const { return object.*member; }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member) {
  return Field<C, M>{name, member};
}

// ---------------------------------------------------------------------------------------------
// Records

template <class T>
concept HasTypeName = requires {
  { T::type_name } -> std::convertible_to<std::string_view>;
};

template <class T>
concept HasFields = requires { T::fields(); };

template <class T>
concept Record = HasTypeName<T> && std::is_class_v<T> && !requires { typename T::Variant; };

template <Record T>
constexpr Shape shape_of() {
  if constexpr (requires { T::shape; }) {
    return T::shape;
  } else if constexpr (HasFields<T>) {
    return Shape::Record;
  } else {
    return Shape::Unit;
  }
}

template <Record T>
constexpr auto fields_of() {
  if constexpr (HasFields<T>) {
    return T::fields();
  } else {
    return std::tuple<>{};
  }
}

template <Record T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<decltype(fields_of<T>())>;
}

// Calls f(field) for each field description of T, in declaration order.
template <Record T, class F>
constexpr void for_each_field(F&& f) {
  std::apply([&](const auto&... fs) { (f(fs), ...); }, fields_of<T>());
}

// Calls f(name, member) for each field of an object, in declaration order.
template <class T, class F>
  requires Record<std::remove_const_t<T>>
constexpr void for_each_member(T& object, F&& f) {
  for_each_field<std::remove_const_t<T>>([&](const auto& fd) { f(fd.name, fd.get(object)); });
}

// ---------------------------------------------------------------------------------------------
// Newtypes and units: the one-line form of the most common records.
//
//   using SpellName = engine::reflect::Newtype<"SpellName", std::string>;   // prints SpellName("Fireball")
//   using Antidote = engine::reflect::Unit<"Antidote">;                      // prints Antidote
//
// Each name makes its own type, so two newtypes over the same value type stay apart.

// A string literal usable as a template argument.
template <std::size_t N>
struct Name {
  char text[N]{};
  constexpr Name(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <Name N, class T>
struct Newtype {
  T value{};

  static constexpr std::string_view type_name = N.view();
  static constexpr bool names_itself = true;  // engine::type_name<T>() uses type_name
  static constexpr auto shape = Shape::Tuple;
  static constexpr auto fields() { return std::tuple{field("0", &Newtype::value)}; }
  friend constexpr bool operator==(const Newtype&, const Newtype&) = default;
};

template <Name N>
struct Unit {
  static constexpr std::string_view type_name = N.view();
  static constexpr bool names_itself = true;
  friend constexpr bool operator==(const Unit&, const Unit&) = default;
};

// ---------------------------------------------------------------------------------------------
// Plain enums

template <class E>
struct EnumVariant {
  std::string_view name;
  E value;
};

template <class E, std::size_t N>
struct Enumeration {
  std::string_view name;
  std::array<EnumVariant<E>, N> variants;

  constexpr std::optional<E> parse(std::string_view variant) const {
    for (const auto& v : variants) {
      if (v.name == variant) return v.value;
    }
    return std::nullopt;
  }
  constexpr std::string_view name_of(E value) const {
    for (const auto& v : variants) {
      if (v.value == value) return v.name;
    }
    return {};
  }
  // Position in declaration order, which is the wire index.
  constexpr std::optional<std::size_t> index_of(E value) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (variants[i].value == value) return i;
    }
    return std::nullopt;
  }
};

template <class E, std::size_t N>
constexpr Enumeration<E, N> enumeration(std::string_view name, const EnumVariant<E> (&variants)[N]) {
  Enumeration<E, N> e{name, {}};
  for (std::size_t i = 0; i < N; ++i) e.variants[i] = variants[i];
  return e;
}

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires(E e) { describe(e); };

template <DescribedEnum E>
constexpr auto enum_description() {
  return describe(E{});
}

template <DescribedEnum E>
constexpr std::string_view variant_name(E value) {
  return enum_description<E>().name_of(value);
}

// ---------------------------------------------------------------------------------------------
// Enums with data

template <class... Alts>
struct Enum : std::variant<Alts...> {
  using Variant = std::variant<Alts...>;
  using Variant::Variant;
  using Variant::operator=;

  constexpr Enum() = default;

  template <class Alt>
  constexpr bool is() const {
    return std::holds_alternative<Alt>(variant());
  }
  template <class Alt>
  constexpr const Alt* get_if() const {
    return std::get_if<Alt>(&variant());
  }
  template <class Alt>
  constexpr Alt* get_if() {
    return std::get_if<Alt>(&variant());
  }
  constexpr const Variant& variant() const { return *this; }
  constexpr Variant& variant() { return *this; }

  // Name of the active variant.
  constexpr std::string_view variant_name() const {
    return std::visit([](const auto& alt) { return std::string_view{std::decay_t<decltype(alt)>::type_name}; },
                      variant());
  }

  friend constexpr bool operator==(const Enum& a, const Enum& b) { return a.variant() == b.variant(); }
};

template <class T>
concept DataEnum = requires { typename T::Variant; } && std::is_base_of_v<typename T::Variant, T>;

template <DataEnum T>
constexpr std::size_t alternative_count() {
  return std::variant_size_v<typename T::Variant>;
}

// Calls f(std::type_identity<Alt>{}, index) for each alternative in declaration order.
template <DataEnum T, class F>
constexpr void for_each_alternative(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::type_identity<std::variant_alternative_t<I, typename T::Variant>>{}, I), ...);
  }(std::make_index_sequence<alternative_count<T>()>{});
}

// Builds the alternative at a runtime index (default-constructed); false when out of range.
template <DataEnum T>
constexpr bool emplace_index(T& value, std::size_t index) {
  bool done = false;
  for_each_alternative<T>([&](auto alt, std::size_t i) {
    if (i == index) {
      value = T{typename decltype(alt)::type{}};
      done = true;
    }
  });
  return done;
}

// ---------------------------------------------------------------------------------------------
// Names

template <class T>
constexpr std::string_view type_name_of() {
  if constexpr (HasTypeName<T>) {
    return T::type_name;
  } else if constexpr (DescribedEnum<T>) {
    return enum_description<T>().name;
  } else {
    return "?";
  }
}

}  // namespace engine::reflect
