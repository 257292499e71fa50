#include "core/npc/plugin.hpp"

#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/npc/components.hpp"
#include "core/npc/loading.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::npc::plugin {

void Plugin::build(engine::App& app) const {
  network::replicate_group<Npc, engine::Transform>(app);
  network::replicate<NpcName>(app);
  network::replicate<NpcAngle>(app);
  network::replicate<NpcState>(app);

  register_definition_loading(app, network::has_authority);
  app.init_resource<NextNpcId>();
}

}  // namespace mechanics_core::npc::plugin
