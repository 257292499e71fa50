#include "core/monster/plugin.hpp"

#include "core/common/character.hpp"
#include "core/common/pool.hpp"
#include "core/monster/components.hpp"
#include "core/monster/events.hpp"
#include "core/monster/loading.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::monster::plugin {

void Plugin::build(engine::App& app) const {
  register_definition_loading(app, network::has_authority);
  app.init_resource<NextMonsterId>();

  network::replicate_group<Monster, MonsterName, MonsterSize, engine::Transform, common::Health, common::Angle,
                           MonsterState>(app);
  network::replicate<MonsterPath>(app);
  network::replicate<Killed>(app);

  app.add_event<SpawnMonsterEvent>();
}

}  // namespace mechanics_core::monster::plugin
