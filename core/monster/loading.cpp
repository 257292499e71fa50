/*
 * Runs the two monster loading steps, request and migration, through the shared definition
 * loaders, with MonsterContent as their description of monsters.
 */
#include "core/monster/loading.hpp"

#include <utility>

namespace mechanics_core::monster::assets {

void load_assets(engine::Commands commands, engine::Res<engine::asset::AssetServer> server) {
  util::load_definitions<MonsterContent>(commands, *server);
}

void migrate_definitions(engine::Res<MonsterDefinitionHandles> handles,
                         engine::Res<engine::asset::Assets<MonsterDefinition>> store,
                         engine::Res<engine::asset::AssetServer> server, engine::ResMut<MonsterDefinitions> definitions) {
  auto sorted = util::migrate_definitions<MonsterContent>(*handles, *store, *server, definitions.get());
  // Without a result the current list stays as it is, so definitions are replaced as a whole.
  if (sorted) definitions->list = std::move(*sorted);
}

}  // namespace mechanics_core::monster::assets
