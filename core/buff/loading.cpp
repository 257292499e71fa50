/*
 * Binds the shared definition loading to buff content: one system starts the load, the other fills
 * BuffDefinitions from the loaded assets.
 */
#include "core/buff/loading.hpp"

#include <utility>

namespace mechanics_core::buff::assets {

void load_assets(engine::Commands commands, engine::Res<engine::asset::AssetServer> server) {
  util::load_definitions<BuffContent>(commands, *server);
}

void migrate_definitions(engine::Res<BuffDefinitionHandles> handles,
                         engine::Res<engine::asset::Assets<BuffDefinition>> store,
                         engine::Res<engine::asset::AssetServer> server, engine::ResMut<BuffDefinitions> definitions) {
  auto sorted = util::migrate_definitions<BuffContent>(*handles, *store, *server, definitions.get());
  // Without a result the current list stays untouched; otherwise the sorted one replaces it whole.
  if (sorted) definitions->list = std::move(*sorted);
}

}  // namespace mechanics_core::buff::assets
