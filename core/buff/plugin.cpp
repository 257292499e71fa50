#include "core/buff/plugin.hpp"

#include "core/buff/active.hpp"
#include "core/buff/components.hpp"
#include "core/buff/events.hpp"
#include "core/buff/ground.hpp"
#include "core/buff/loading.hpp"
#include "core/collisions/event.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::buff::plugin {

void Plugin::build(engine::App& app) const {
  register_definition_loading(app, network::has_authority);
  app.init_resource<NextBuffId>();

  network::replicate_group<Buff, BuffDefId, engine::Transform, BuffState, BuffRadius>(app);
  network::replicate<ActiveBuffs>(app);
  network::replicate<BuffName>(app);

  network::add_server_event<BuffPickupEvent>(app);
  network::add_server_event<BuffExpiredEvent>(app);

  // The round start asks for every player's buffs to be cleared on entering Learn, but the
  // clean-up runs only outside Learn: the request waits for its reader instead of expiring with
  // the frame.
  app.add_event<CleanupBuffsEvent>({.retained = true});
  app.add_event<SpawnBuffEvent>();
  // Written by the collision stage, whose plugin comes later.
  app.add_event<collisions::CollisionEvent>();
  app.init_resource<map::MapMarkerDB>();

  const state::RoundState learn{state::round_state::Learn{}};
  const auto serving = engine::in_state(state::ServerState::Connected);
  // The maps' buff points are requested on entering Learn. A dying player's buffs are requested
  // outside Learn and are laid down in the same step, where the player fell.
  app.add_systems(engine::FixedUpdate,
                  engine::system(handle_buff_spawns)
                      .after(handle_buff_cleanup)
                      .run_if(engine::or_(engine::in_state(learn), engine::and_(network::has_authority, serving))));
  app.add_systems(engine::FixedUpdate, engine::group(handle_buff_pickups, process_active_buffs, handle_buff_cleanup)
                                           .run_if(network::has_authority)
                                           .run_if(serving)
                                           .run_if(engine::not_in_state(learn)));
}

}  // namespace mechanics_core::buff::plugin
