/*
 * Registers the grid resource and runs walking, grid rebuilding and path planning on the fixed
 * step, all three only while this process has authority and the server state is Connected.
 */
#include "core/monster/pathing/plugin.hpp"

#include "core/monster/pathing/grid.hpp"
#include "core/monster/pathing/planning.hpp"
#include "core/network/conditions.hpp"
#include "core/state/app_state.hpp"

namespace mechanics_core::monster::pathing {

void Plugin::build(engine::App& app) const {
  app.init_resource<PathfindingSystem>();
  app.add_systems(engine::FixedUpdate, engine::group(follow_path, update_pathfinding_system, update_monster_paths)
                                           .run_if(network::has_authority)
                                           .run_if(engine::in_state(state::ServerState::Connected)));
}

}  // namespace mechanics_core::monster::pathing
