#pragma once
// NPC definitions: one record per "npc.ron" file below "npcs/definitions".

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/util/definitions.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::npc {

struct NpcDefinition {
  uint32_t id = 0;  // position in NpcDefinitions; maps name NPCs by it
  std::string name{};
  bool interactive = false;
  std::pair<float, float> size{};  // collision capsule: radius, half length

  bool operator==(const NpcDefinition&) const = default;

  static constexpr std::string_view type_name = "NpcDefinition";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &NpcDefinition::id), r::field("name", &NpcDefinition::name),
                      r::field("interactive", &NpcDefinition::interactive), r::field("size", &NpcDefinition::size)};
  }
};

// Every npc definition, sorted by id (filled once when the content is migrated).
struct NpcDefinitions : util::DefinitionList<NpcDefinition> {
  static constexpr std::string_view type_name = "NpcDefinitions";
  static constexpr auto shape = engine::reflect::Shape::Tuple;
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field<NpcDefinitions, std::vector<NpcDefinition>>("list", &NpcDefinitions::list)};
  }
};

// Reads the text of an "npc.ron" file: the record, or why the file holds none.
engine::asset::LoadResult<NpcDefinition> read_npc_definition(std::string_view text);

}  // namespace mechanics_core::npc
