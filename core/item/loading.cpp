/*
 * Binds the shared definition loading to items through ItemContent: one step requests the files,
 * and a later one moves the sorted records into ItemDefinitions.
 */
#include "core/item/loading.hpp"

#include <utility>

namespace mechanics_core::item::plugin {

void load_assets(engine::Commands commands, engine::Res<engine::asset::AssetServer> server) {
  util::load_definitions<ItemContent>(commands, *server);
}

void migrate_definitions(engine::Res<ItemDefinitionHandles> handles,
                         engine::Res<engine::asset::Assets<ItemDefinition>> store,
                         engine::Res<engine::asset::AssetServer> server, engine::ResMut<ItemDefinitions> definitions) {
  auto sorted = util::migrate_definitions<ItemContent>(*handles, *store, *server, definitions.get());
  // Without a sorted result the existing list is left as it was.
  if (sorted) definitions->list = std::move(*sorted);
}

}  // namespace mechanics_core::item::plugin
