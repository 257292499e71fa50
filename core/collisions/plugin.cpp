#include "core/collisions/plugin.hpp"

#include "core/collisions/systems.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/state/app_state.hpp"

namespace mechanics_core::collisions {

void CollisionPlugin::build(engine::App& app) const {
  network::replicate<Collider>(app);
  app.add_event<CollisionEvent>();
  app.add_systems(engine::FixedUpdate,
                  engine::group(detect_collisions, engine::system(resolve_collisions).after(detect_collisions),
                                engine::system(map_boundary_collisions).after(detect_collisions))
                      .run_if(engine::in_state(state::ServerState::Connected))
                      .run_if(network::has_authority));
}

}  // namespace mechanics_core::collisions
