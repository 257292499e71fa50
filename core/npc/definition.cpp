/*
 * Parses NPC definition text with the shared definition reader, instantiated for the NPC record.
 */
#include "core/npc/definition.hpp"

#include "core/util/definition_file.hpp"

namespace mechanics_core::npc {

engine::asset::LoadResult<NpcDefinition> read_npc_definition(std::string_view text) {
  return util::read_definition<NpcDefinition>(text);
}

}  // namespace mechanics_core::npc
