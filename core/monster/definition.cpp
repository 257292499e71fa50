/*
 * Parses the text of one monster record through the shared definition reader, typed for
 * MonsterDefinition.
 */
#include "core/monster/definition.hpp"

#include "core/util/definition_file.hpp"

namespace mechanics_core::monster {

engine::asset::LoadResult<MonsterDefinition> read_monster_definition(std::string_view text) {
  return util::read_definition<MonsterDefinition>(text);
}

}  // namespace mechanics_core::monster
