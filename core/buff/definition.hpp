#pragma once
// Buff definitions: one record per "definition.buff.ron" file, one directory per buff below
// "buffs" (the same directory holds the buff's art).

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/util/definitions.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::buff {

namespace buff_effect_kind {

using Buff = engine::reflect::Newtype<"Buff", common::Stat>;  // raises the stat while active
using Debuff = engine::reflect::Newtype<"Debuff", common::Stat>;  // lowers the stat while active
using Regeneration = engine::reflect::Newtype<"Regeneration", common::PoolKind>;  // restores the pool while active

}  // namespace buff_effect_kind

struct BuffEffectKind
    : engine::reflect::Enum<buff_effect_kind::Buff, buff_effect_kind::Debuff, buff_effect_kind::Regeneration> {
  using Enum::Enum;
  static constexpr std::string_view type_name = "BuffEffectKind";

  // Applies the effect to `stats` (revert false) or takes it back (revert true), on the stat's
  // value at that moment. The six attack, defence, speed and attack-speed stats change by percent
  // (a Buff raises, a Debuff lowers; a revert divides the change back out); CastTime goes the
  // other way (a Buff lowers it); CooldownReduction, CritChance and Evasion change by the flat
  // amount. Results are truncated and saturate, so a revert may not give back the old value
  // exactly. Regeneration leaves the stats alone.
  void apply_to_stats(common::Stats& stats, bool revert) const;
};

struct BuffEffect {
  BuffEffectKind kind{};

  bool operator==(const BuffEffect&) const = default;

  static constexpr std::string_view type_name = "BuffEffect";
  static constexpr auto fields() { return std::tuple{engine::reflect::field("kind", &BuffEffect::kind)}; }
};

struct BuffDefinition {
  uint32_t id = 0;  // position in BuffDefinitions; maps name ground buffs by it
  std::string name{};
  std::string sprite{};  // the buff's art folder below "buffs/"
  std::string description{};
  float duration = 0.0f;  // seconds active after pickup
  std::vector<BuffEffect> effects{};

  bool operator==(const BuffDefinition&) const = default;

  static constexpr std::string_view type_name = "BuffDefinition";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &BuffDefinition::id),
                      r::field("name", &BuffDefinition::name),
                      r::field("sprite", &BuffDefinition::sprite),
                      r::field("description", &BuffDefinition::description),
                      r::field("duration", &BuffDefinition::duration),
                      r::field("effects", &BuffDefinition::effects)};
  }
  static constexpr auto timer_lengths() { return std::tuple{&BuffDefinition::duration}; }
};

// Every buff definition, sorted by id (filled once when the content is migrated).
struct BuffDefinitions : util::DefinitionList<BuffDefinition> {
  static constexpr std::string_view type_name = "BuffDefinitions";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field<BuffDefinitions, std::vector<BuffDefinition>>("list", &BuffDefinitions::list)};
  }
};

// Reads the text of a "buff.ron" file: the record, or why the file holds none.
engine::asset::LoadResult<BuffDefinition> read_buff_definition(std::string_view text);

}  // namespace mechanics_core::buff
