/*
 * Parses the text of one spell definition into a SpellDefinition by instantiating the shared
 * reader util::read_definition.
 */
#include "core/spell/definition.hpp"

#include "core/util/definition_file.hpp"

namespace mechanics_core::spell {

engine::asset::LoadResult<SpellDefinition> read_spell_definition(std::string_view text) {
  return util::read_definition<SpellDefinition>(text);
}

}  // namespace mechanics_core::spell
