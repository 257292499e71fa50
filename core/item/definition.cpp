/*
 * Reads one item definition from text by handing it to the shared definition reader.
 */
#include "core/item/definition.hpp"

#include "core/util/definition_file.hpp"

namespace mechanics_core::item {

engine::asset::LoadResult<ItemDefinition> read_item_definition(std::string_view text) {
  return util::read_definition<ItemDefinition>(text);
}

}  // namespace mechanics_core::item
