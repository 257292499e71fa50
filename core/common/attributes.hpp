/*
 * A plain record of eight unsigned amounts, and an enum that selects one of them at run time. Both
 * describe themselves to `engine::reflect`, which can then walk the record's fields and turn a
 * selector into its name. `field_of` joins the two: it returns a reference into the record it is
 * given, so one call serves for reading and writing. An attribute is spelled out as a member, in
 * `fields()`, in the enum, in `describe` and in the switch, and these must change together.
 */
#pragma once
// The eight base attributes of a player, and `AttributeType`, which names one of them in a request.

#include <concepts>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "engine/reflect/reflect.hpp"

namespace mechanics_core::common {

struct Attributes {
  uint32_t strength = 0;
  uint32_t toughness = 0;
  uint32_t agility = 0;
  uint32_t precision = 0;
  uint32_t focus = 0;
  uint32_t mental = 0;
  uint32_t intelligence = 0;
  uint32_t constitution = 0;

  bool operator==(const Attributes&) const = default;

  static constexpr std::string_view type_name = "Attributes";
  // A member missing from this tuple would still count in `operator==`, but a walk over the
  // reflected fields would pass it by.
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("strength", &Attributes::strength),
                      r::field("toughness", &Attributes::toughness),
                      r::field("agility", &Attributes::agility),
                      r::field("precision", &Attributes::precision),
                      r::field("focus", &Attributes::focus),
                      r::field("mental", &Attributes::mental),
                      r::field("intelligence", &Attributes::intelligence),
                      r::field("constitution", &Attributes::constitution)};
  }
};

// Its order is not the field order of `Attributes` (Precision comes before Agility): a variant
// always addresses the field of its own name.
enum class AttributeType : uint8_t {
  Strength,
  Toughness,
  Precision,
  Agility,
  Focus,
  Mental,
  Intelligence,
  Constitution,
};

constexpr auto describe(AttributeType) {
  using enum AttributeType;
  return engine::reflect::enumeration<AttributeType>("AttributeType", {{"Strength", Strength},
                                                                       {"Toughness", Toughness},
                                                                       {"Precision", Precision},
                                                                       {"Agility", Agility},
                                                                       {"Focus", Focus},
                                                                       {"Mental", Mental},
                                                                       {"Intelligence", Intelligence},
                                                                       {"Constitution", Constitution}});
}

// The field of `attributes` named by `type`.
template <class A>
  requires std::same_as<std::remove_const_t<A>, Attributes>
constexpr auto& field_of(A& attributes, AttributeType type) {
  // Selecting by name keeps the two orders apart: Precision has value 2, while the field at
  // position 2 is `agility`. A const record yields a const reference.
  switch (type) {
    case AttributeType::Strength: return attributes.strength;
    case AttributeType::Toughness: return attributes.toughness;
    case AttributeType::Precision: return attributes.precision;
    case AttributeType::Agility: return attributes.agility;
    case AttributeType::Focus: return attributes.focus;
    case AttributeType::Mental: return attributes.mental;
    case AttributeType::Intelligence: return attributes.intelligence;
    case AttributeType::Constitution: break;
  }
  // Constitution leaves the switch to end here, so every path returns a valid reference; a value
  // outside the enumerators would also land on this field.
  return attributes.constitution;
}

}  // namespace mechanics_core::common
