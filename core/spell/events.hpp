#pragma once
// The events of the spell feature: requests and notices that cross the network, and the local
// cast and clean-up requests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/common/spellbook.hpp"
#include "core/spell/components.hpp"
#include "core/spell/definition.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::spell {

// ---------------------------------------------------------------------------------------------
// Client events

enum class SpellLearnAction : uint8_t { Learn, Upgrade, Reset };

constexpr auto describe(SpellLearnAction) {
  using enum SpellLearnAction;
  return engine::reflect::enumeration<SpellLearnAction>("SpellLearnAction",
                                                        {{"Learn", Learn}, {"Upgrade", Upgrade}, {"Reset", Reset}});
}

// Learn or upgrade a spell, or reset the whole spellbook.
struct SpellLearnRequest {
  uint32_t spell_id = 0;
  SpellLearnAction action = SpellLearnAction::Learn;
  bool operator==(const SpellLearnRequest&) const = default;
  static constexpr std::string_view type_name = "SpellLearnRequest";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("spell_id", &SpellLearnRequest::spell_id),
                      engine::reflect::field("action", &SpellLearnRequest::action)};
  }
};

// ---------------------------------------------------------------------------------------------
// Server events

// The outcome of a learn request, to the requesting client.
struct SpellLearnResponse {
  bool success = false;
  std::string message;
  common::Spellbook updated_spellbook;
  uint32_t remaining_points = 0;
  bool operator==(const SpellLearnResponse&) const = default;
  static constexpr std::string_view type_name = "SpellLearnResponse";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("success", &SpellLearnResponse::success),
                      r::field("message", &SpellLearnResponse::message),
                      r::field("updated_spellbook", &SpellLearnResponse::updated_spellbook),
                      r::field("remaining_points", &SpellLearnResponse::remaining_points)};
  }
};

// A spell entity appeared (casting) or was released (moving), to the clients of its map.
struct SpellCastingEvent {
  uint64_t id = 0;
  uint64_t def_id = 0;
  engine::Vec2 pos;
  bool operator==(const SpellCastingEvent&) const = default;
  static constexpr std::string_view type_name = "SpellCastingEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &SpellCastingEvent::id), r::field("def_id", &SpellCastingEvent::def_id),
                      r::field("pos", &SpellCastingEvent::pos)};
  }
};

struct SpellMovingEvent {
  uint64_t id = 0;
  uint64_t def_id = 0;
  engine::Vec2 pos;
  bool operator==(const SpellMovingEvent&) const = default;
  static constexpr std::string_view type_name = "SpellMovingEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &SpellMovingEvent::id), r::field("def_id", &SpellMovingEvent::def_id),
                      r::field("pos", &SpellMovingEvent::pos)};
  }
};

// A spell hit, to the clients of its map.
struct SpellCollisionEvent {
  uint64_t id = 0;
  std::string name;
  engine::Vec2 pos;
  float angle = 0.0f;
  uint32_t damage = 0;
  EffectKind kind;
  bool operator==(const SpellCollisionEvent&) const = default;
  static constexpr std::string_view type_name = "SpellCollisionEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &SpellCollisionEvent::id),     r::field("name", &SpellCollisionEvent::name),
                      r::field("pos", &SpellCollisionEvent::pos),   r::field("angle", &SpellCollisionEvent::angle),
                      r::field("damage", &SpellCollisionEvent::damage), r::field("kind", &SpellCollisionEvent::kind)};
  }
};

// A melee hit, to the clients of the target's map.
struct MeleeCollisionEvent {
  uint64_t id = 0;
  engine::Vec2 pos;
  float angle = 0.0f;
  bool critical = false;
  uint32_t damage = 0;
  bool operator==(const MeleeCollisionEvent&) const = default;
  static constexpr std::string_view type_name = "MeleeCollisionEvent";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &MeleeCollisionEvent::id), r::field("pos", &MeleeCollisionEvent::pos),
                      r::field("angle", &MeleeCollisionEvent::angle),
                      r::field("critical", &MeleeCollisionEvent::critical),
                      r::field("damage", &MeleeCollisionEvent::damage)};
  }
};

// ---------------------------------------------------------------------------------------------
// Local events

// A player or monster casts the spell at `spell_index` of its spellbook.
struct CastSpellEvent {
  engine::Entity caster;
  uint64_t caster_id = 0;
  std::size_t spell_index = 0;
  SpellCasterType caster_type = SpellCasterType::Player;
  bool operator==(const CastSpellEvent&) const = default;
  static constexpr std::string_view type_name = "CastSpellEvent";
};

enum class CleanupReason : uint8_t { Death, RoundReset, Manual };

constexpr auto describe(CleanupReason) {
  using enum CleanupReason;
  return engine::reflect::enumeration<CleanupReason>("CleanupReason",
                                                     {{"Death", Death}, {"RoundReset", RoundReset}, {"Manual", Manual}});
}

// Ends every spell effect on the player: timed stat changes reverted, its spells in play
// despawned, its effect components removed.
struct CleanupPlayerEffectsEvent {
  engine::Entity player;
  CleanupReason reason = CleanupReason::Manual;
  bool operator==(const CleanupPlayerEffectsEvent&) const = default;
  static constexpr std::string_view type_name = "CleanupPlayerEffectsEvent";
};

}  // namespace mechanics_core::spell
