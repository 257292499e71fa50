#pragma once
// Monster definitions: one record per "definition.monster.ron" file, one directory per monster
// below "monsters". Note the pool order of the file: health, stamina, mana.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/common/pool.hpp"
#include "core/common/stats.hpp"
#include "core/util/definitions.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::monster {

struct MonsterDefinition {
  uint32_t id = 0;  // position in MonsterDefinitions; maps name monsters by it
  std::string name{};
  uint32_t xp = 0;  // experience a kill is worth
  uint32_t level = 0;
  common::Pool health{};
  common::Pool stamina{};
  common::Pool mana{};
  common::Stats stats{};
  float aggro_range = 0.0f;           // world units
  std::pair<float, float> size{};     // collision capsule: radius, half length
  std::vector<uint32_t> spell_ids{};  // one spellbook entry at level 1 each
  std::vector<uint32_t> item_ids{};   // one inventory slot of one piece each; what a kill can drop

  bool operator==(const MonsterDefinition&) const = default;

  static constexpr std::string_view type_name = "MonsterDefinition";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &MonsterDefinition::id),
                      r::field("name", &MonsterDefinition::name),
                      r::field("xp", &MonsterDefinition::xp),
                      r::field("level", &MonsterDefinition::level),
                      r::field("health", &MonsterDefinition::health),
                      r::field("stamina", &MonsterDefinition::stamina),
                      r::field("mana", &MonsterDefinition::mana),
                      r::field("stats", &MonsterDefinition::stats),
                      r::field("aggro_range", &MonsterDefinition::aggro_range),
                      r::field("size", &MonsterDefinition::size),
                      r::field("spell_ids", &MonsterDefinition::spell_ids),
                      r::field("item_ids", &MonsterDefinition::item_ids)};
  }
};

// Every monster definition, sorted by id (filled once when the content is migrated).
struct MonsterDefinitions : util::DefinitionList<MonsterDefinition> {
  static constexpr std::string_view type_name = "MonsterDefinitions";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field<MonsterDefinitions, std::vector<MonsterDefinition>>("list", &MonsterDefinitions::list)};
  }
};

// Reads the text of a "monster.ron" file: the record, or why the file holds none.
engine::asset::LoadResult<MonsterDefinition> read_monster_definition(std::string_view text);

}  // namespace mechanics_core::monster
