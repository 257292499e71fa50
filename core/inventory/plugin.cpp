/*
 * Schedules the handling of item-use requests in the fixed update, held back unless the server
 * state is Connected.
 */
#include "core/inventory/plugin.hpp"

#include "core/inventory/use.hpp"
#include "core/state/app_state.hpp"

namespace mechanics_core::inventory {

void InventoryPlugin::build(engine::App& app) const {
  app.add_systems(engine::FixedUpdate, engine::system(process_inventory_events)
                                           .run_if(engine::in_state(state::ServerState::Connected)));
}

}  // namespace mechanics_core::inventory
