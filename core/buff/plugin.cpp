#include "core/buff/plugin.hpp"

#include "core/buff/components.hpp"
#include "core/buff/events.hpp"
#include "core/buff/loading.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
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
}

}  // namespace mechanics_core::buff::plugin
