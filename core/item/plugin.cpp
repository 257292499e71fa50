#include "core/item/plugin.hpp"

#include "core/item/components.hpp"
#include "core/item/events.hpp"
#include "core/item/loading.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::item::plugin {

void Plugin::build(engine::App& app) const {
  register_definition_loading(app, network::has_authority);
  app.init_resource<ProcessedPickups>();

  network::replicate_group<Item, engine::Transform, ItemDropStart, ItemDropEnd>(app);

  app.add_event<SpawnItemEvent>();
  app.add_event<DropItemsEvent>();
  app.add_event<ItemUseEvent>();
}

}  // namespace mechanics_core::item::plugin
