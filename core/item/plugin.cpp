/*
 * Wires item loading, replication, events and systems into the app. Spawn, drop and use requests
 * travel as events between systems that run only where has_authority holds.
 */
#include "core/item/plugin.hpp"

#include "core/item/components.hpp"
#include "core/item/events.hpp"
#include "core/item/loading.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/state/app_state.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::item::plugin {

void Plugin::build(engine::App& app) const {
  using network::has_authority;

  register_definition_loading(app, has_authority);
  app.init_resource<ProcessedPickups>();

  network::replicate_group<Item, engine::Transform, ItemDropStart, ItemDropEnd>(app);

  app.add_event<SpawnItemEvent>();
  app.add_event<DropItemsEvent>();
  app.add_event<ItemUseEvent>();

  app.add_systems(engine::on_enter(state::ServerState::Connected),
                  engine::system(spawn_initial_items).run_if(has_authority));
  // The clearing has to follow the pickup: ProcessedPickups then covers a single run and carries
  // nothing over into the next step.
  app.add_systems(engine::FixedUpdate,
                  engine::group(handle_item_spawns, handle_item_pickup,
                                engine::system(clear_processed_pickups).after(handle_item_pickup), handle_item_use,
                                handle_death)
                      .run_if(has_authority));
}

}  // namespace mechanics_core::item::plugin
