#pragma once
// Spell definitions: one record per "definition.spell.ron" file, one directory per spell below
// "spells". A definition holds a spell's numbers at level 1; `upgrades` changes them from a given
// spell level on.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/util/definitions.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/time/timer.hpp"

namespace mechanics_core::spell {

enum class SpellKind : uint8_t { Projectile, Area, SelfCast, Channel, Summon };

constexpr auto describe(SpellKind) {
  return engine::reflect::enumeration<SpellKind>("SpellKind", {{"Projectile", SpellKind::Projectile},
                                                               {"Area", SpellKind::Area},
                                                               {"SelfCast", SpellKind::SelfCast},
                                                               {"Channel", SpellKind::Channel},
                                                               {"Summon", SpellKind::Summon}});
}

struct TimedSpec {
  float duration = 0.0f;  // seconds the effect lasts
  float interval = 0.0f;  // seconds between ticks; 0 means one tick and no tick timer

  bool operator==(const TimedSpec&) const = default;

  static constexpr std::string_view type_name = "TimedSpec";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("duration", &TimedSpec::duration), r::field("interval", &TimedSpec::interval)};
  }
  static constexpr auto timer_lengths() { return std::tuple{&TimedSpec::duration}; }
  static constexpr auto timer_intervals() { return std::tuple{&TimedSpec::interval}; }
};

namespace effect_type {

using Instant = engine::reflect::Unit<"Instant">;
using Timed = engine::reflect::Newtype<"Timed", TimedSpec>;

}  // namespace effect_type

struct EffectType : engine::reflect::Enum<effect_type::Instant, effect_type::Timed> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "EffectType";
};

namespace effect_kind {

using Damage = engine::reflect::Newtype<"Damage", uint32_t>;
using Debuff = engine::reflect::Newtype<"Debuff", common::Stat>;
using Buff = engine::reflect::Newtype<"Buff", common::Stat>;
using Regeneration = engine::reflect::Newtype<"Regeneration", common::PoolKind>;
using Control = engine::reflect::Unit<"Control">;

}  // namespace effect_kind

struct EffectKind : engine::reflect::Enum<effect_kind::Damage, effect_kind::Debuff, effect_kind::Buff,
                                          effect_kind::Regeneration, effect_kind::Control> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "EffectKind";
};

// One effect of a spell. Files (and the wire) carry only `kind` and `type`; the other fields are
// run-time state that a spell entity fills in when it is built, and start empty.
struct SpellEffect {
  EffectKind kind{};
  EffectType ty{};                          // written "type"
  std::optional<engine::Timer> timer{};     // lifetime of a timed effect
  std::optional<engine::Timer> interval{};  // tick clock of a timed effect
  std::optional<uint32_t> value{};          // damage per tick, or the tick count of other timed kinds
  bool applied = false;                     // a timed stat change is in force on its target

  bool operator==(const SpellEffect&) const = default;

  static constexpr std::string_view type_name = "SpellEffect";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("kind", &SpellEffect::kind), r::field("type", &SpellEffect::ty)};
  }
};

namespace spell_modifier {

using AddEffect = engine::reflect::Newtype<"AddEffect", SpellEffect>;
using Cost = engine::reflect::Newtype<"Cost", int32_t>;

// The names of the float changes, by index.
inline constexpr std::string_view kChangeNames[] = {"Cooldown", "Range", "Radius", "Speed", "CastTime"};

// A float change of one of the spell's numbers; the index picks the number and the variant name.
template <std::size_t Index>
struct Change {

  float delta = 0.0f;
  bool operator==(const Change&) const = default;
  static constexpr std::string_view type_name = kChangeNames[Index];
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() { return std::tuple{engine::reflect::field("delta", &Change::delta)}; }
  // Cooldowns and cast times become timers; range, radius and speed do not.
  static constexpr auto timer_changes() {
    if constexpr (Index == 0 || Index == 4) {
      return std::tuple{&Change::delta};
    } else {
      return std::tuple{};
    }
  }
};

using Cooldown = Change<0>;  // seconds
using Range = Change<1>;     // world units
using Radius = Change<2>;    // world units
using Speed = Change<3>;     // world units per second
using CastTime = Change<4>;  // seconds

}  // namespace spell_modifier

struct SpellModifier
    : engine::reflect::Enum<spell_modifier::AddEffect, spell_modifier::Cost, spell_modifier::Cooldown,
                            spell_modifier::Range, spell_modifier::Radius, spell_modifier::Speed,
                            spell_modifier::CastTime> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "SpellModifier";
};

// A spell's numbers at one level: the definition with its upgrades up to that level folded in.
struct CalculatedSpell {
  std::vector<SpellEffect> effects;  // the definition's, then those added by upgrades
  uint32_t cost = 0;       // mana
  float cooldown = 0.0f;   // seconds, at least 0.1 once an upgrade has changed it
  float cast_time = 0.0f;  // seconds
  float range = 0.0f;      // world units
  float radius = 0.0f;     // world units
  float speed = 0.0f;      // world units per second
  float duration = 0.0f;   // seconds; the same at every level

  bool operator==(const CalculatedSpell&) const = default;

  static constexpr std::string_view type_name = "CalculatedSpell";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("effects", &CalculatedSpell::effects),     r::field("cost", &CalculatedSpell::cost),
                      r::field("cooldown", &CalculatedSpell::cooldown),   r::field("cast_time", &CalculatedSpell::cast_time),
                      r::field("range", &CalculatedSpell::range),         r::field("radius", &CalculatedSpell::radius),
                      r::field("speed", &CalculatedSpell::speed),         r::field("duration", &CalculatedSpell::duration)};
  }
};

struct SpellDefinition {
  uint32_t id = 0;  // position in SpellDefinitions
  std::string name{};
  std::string sprite{};  // the spell's art (and sounds), found by this name
  std::string description{};
  SpellKind kind = SpellKind::Projectile;
  uint32_t cost = 0;     // mana per cast
  uint32_t level = 0;    // as authored; the highest upgrade key is the level limit
  uint32_t learn = 0;    // skill points to learn
  uint32_t upgrade = 0;  // skill points per upgrade
  float cooldown = 0.0f;   // seconds
  float speed = 0.0f;      // world units per second
  float range = 0.0f;      // world units
  float duration = 0.0f;   // seconds the spell stays once it has reached its range
  float cast_time = 0.0f;  // seconds
  float radius = 0.0f;     // world units
  std::vector<SpellEffect> effects{};
  std::optional<std::map<uint32_t, std::vector<SpellModifier>>> upgrades{};  // by spell level

  bool operator==(const SpellDefinition&) const = default;

  // The numbers of a cast at `level` (the caster's spellbook level of the spell): levels 0 and 1
  // are the definition itself; each level L from 2 on applies the modifiers of upgrades[L] in
  // order, so later levels see the results of earlier ones. Never fails.
  CalculatedSpell calculate_for_level(uint32_t level) const;
  // The range alone of calculate_for_level(level), without building the rest.
  float range_at_level(uint32_t level) const;

  // The highest level the spell can be upgraded to: the largest key of `upgrades`, 1 without any.
  uint32_t max_level() const;

  static constexpr std::string_view type_name = "SpellDefinition";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &SpellDefinition::id),
                      r::field("name", &SpellDefinition::name),
                      r::field("sprite", &SpellDefinition::sprite),
                      r::field("description", &SpellDefinition::description),
                      r::field("kind", &SpellDefinition::kind),
                      r::field("cost", &SpellDefinition::cost),
                      r::field("level", &SpellDefinition::level),
                      r::field("learn", &SpellDefinition::learn),
                      r::field("upgrade", &SpellDefinition::upgrade),
                      r::field("cooldown", &SpellDefinition::cooldown),
                      r::field("speed", &SpellDefinition::speed),
                      r::field("range", &SpellDefinition::range),
                      r::field("duration", &SpellDefinition::duration),
                      r::field("cast_time", &SpellDefinition::cast_time),
                      r::field("radius", &SpellDefinition::radius),
                      r::field("effects", &SpellDefinition::effects),
                      r::field("upgrades", &SpellDefinition::upgrades)};
  }
  static constexpr auto timer_lengths() {
    return std::tuple{&SpellDefinition::cooldown, &SpellDefinition::duration, &SpellDefinition::cast_time};
  }
};

// Every spell definition, sorted by id (filled once when the content is migrated).
struct SpellDefinitions : util::DefinitionList<SpellDefinition> {
  static constexpr std::string_view type_name = "SpellDefinitions";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field<SpellDefinitions, std::vector<SpellDefinition>>("list", &SpellDefinitions::list)};
  }
};

// Reads the text of a "spell.ron" file: the record, or why the file holds none.
engine::asset::LoadResult<SpellDefinition> read_spell_definition(std::string_view text);

}  // namespace mechanics_core::spell
