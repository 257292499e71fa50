/*
 * Creates the clock and map-interest resources, then schedules the clock's refresh in every
 * Update.
 */
#include "core/network/plugin.hpp"

#include "engine/ecs/ecs.hpp"

namespace mechanics_core::network {

void Plugin::build(engine::App& app) const {
  app.init_resource<SystemTime>();
  app.init_resource<MapInterestSet>();
  app.add_systems(engine::Update, update_system_time);
}

}  // namespace mechanics_core::network
