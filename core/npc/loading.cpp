/*
 * Passes both loading steps to the shared definition code with NpcContent as their description:
 * one requests the files, the other takes over the loaded records.
 */
#include "core/npc/loading.hpp"

#include <utility>

namespace mechanics_core::npc::plugin {

void load_assets(engine::Commands commands, engine::Res<engine::asset::AssetServer> server) {
  util::load_definitions<NpcContent>(commands, *server);
}

void migrate_definitions(engine::Res<NpcDefinitionHandles> handles,
                         engine::Res<engine::asset::Assets<NpcDefinition>> store,
                         engine::Res<engine::asset::AssetServer> server, engine::ResMut<NpcDefinitions> definitions) {
  auto sorted = util::migrate_definitions<NpcContent>(*handles, *store, *server, definitions.get());
  // Without a result the list stays as it was.
  if (sorted) definitions->list = std::move(*sorted);
}

}  // namespace mechanics_core::npc::plugin
