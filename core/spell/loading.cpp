/*
 * Starts the loading of the spell definitions and later installs them, both through shared
 * templates parameterised with SpellContent. The resource's list is replaced only if the migration
 * returns a result; otherwise it keeps its present content.
 */
#include "core/spell/loading.hpp"

#include <utility>

namespace mechanics_core::spell::assets {

void load_assets(engine::Commands commands, engine::Res<engine::asset::AssetServer> server) {
  util::load_definitions<SpellContent>(commands, *server);
}

void migrate_definitions(engine::Res<SpellDefinitionHandles> handles,
                         engine::Res<engine::asset::Assets<SpellDefinition>> store,
                         engine::Res<engine::asset::AssetServer> server, engine::ResMut<SpellDefinitions> definitions) {
  auto sorted = util::migrate_definitions<SpellContent>(*handles, *store, *server, definitions.get());
  if (sorted) definitions->list = std::move(*sorted);
}

}  // namespace mechanics_core::spell::assets
