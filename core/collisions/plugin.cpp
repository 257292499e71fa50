/*
 * Wires the collision stage into the app: replication of the collider, the event queues, the
 * marker resource and the fixed-step systems. Detection follows player movement and fills the
 * CollisionEvent queue, which the other systems read, map bounds aside. The whole group runs only
 * in the Connected state and with authority.
 */
#include "core/collisions/plugin.hpp"

#include "core/collisions/hits.hpp"
#include "core/collisions/portals.hpp"
#include "core/collisions/spell_hits.hpp"
#include "core/collisions/systems.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/player/movement.hpp"
#include "core/state/app_state.hpp"

namespace mechanics_core::collisions {

void CollisionPlugin::build(engine::App& app) const {
  network::replicate<Collider>(app);
  app.add_event<CollisionEvent>();
  // The hit and portal notices go out through events that the spell and map plugins register in
  // the protocol; these only make sure the queues exist.
  app.add_event<network::ToClients<spell::MeleeCollisionEvent>>();
  app.add_event<network::ToClients<map::MapChangeEvent>>();
  // melee_attack_collisions takes this resource to send its notices by map.
  app.init_resource<map::MapMarkerDB>();
  // Spell hits wait for resolution, while resolution, melee and map bounds each name detection
  // alone as their predecessor.
  app.add_systems(engine::FixedUpdate,
                  engine::group(engine::system(detect_collisions).after(player::apply_movement),
                                engine::system(resolve_collisions).after(detect_collisions),
                                engine::system(melee_attack_collisions).after(detect_collisions),
                                engine::system(map_boundary_collisions).after(detect_collisions),
                                engine::system(spell_entity_collisions).after(resolve_collisions),
                                handle_portal_collisions)
                      .run_if(engine::in_state(state::ServerState::Connected))
                      .run_if(network::has_authority));
}

}  // namespace mechanics_core::collisions
