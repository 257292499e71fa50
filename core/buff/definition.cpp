/*
 * Parses one buff definition through the shared definition reader and returns its result
 * unchanged.
 */
#include "core/buff/definition.hpp"

#include "core/util/definition_file.hpp"

namespace mechanics_core::buff {

engine::asset::LoadResult<BuffDefinition> read_buff_definition(std::string_view text) {
  return util::read_definition<BuffDefinition>(text);
}

}  // namespace mechanics_core::buff
