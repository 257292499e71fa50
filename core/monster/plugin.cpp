#include "core/monster/plugin.hpp"

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/common/pool.hpp"
#include "core/item/events.hpp"
#include "core/monster/ai/plugin.hpp"
#include "core/monster/components.hpp"
#include "core/monster/death.hpp"
#include "core/monster/events.hpp"
#include "core/monster/loading.hpp"
#include "core/monster/pathing/plugin.hpp"
#include "core/monster/pools.hpp"
#include "core/monster/spawning.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/network/registration.hpp"
#include "core/state/app_state.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::monster::plugin {

void Plugin::build(engine::App& app) const {
  register_definition_loading(app, network::has_authority);
  app.init_resource<NextMonsterId>();

  network::replicate_group<Monster, MonsterName, MonsterSize, engine::Transform, common::Health, common::Angle,
                           MonsterState>(app);
  network::replicate<MonsterPath>(app);
  network::replicate<Killed>(app);

  app.add_plugins(ai::Plugin{}, pathing::Plugin{});

  // Events of other features that the monster systems write. Their own plugins register them (the
  // kill notice with its place in the protocol); these only make sure the queues exist.
  app.add_event<common::KillEvent>();
  app.add_event<network::ToClients<MonsterKillEvent>>();
  app.add_event<item::DropItemsEvent>();

  using engine::FixedUpdate;
  const auto serving = engine::in_state(state::ServerState::Connected);
  // A death is seen, rewarded and cleaned up in one step; then casts and swings end.
  app.add_systems(FixedUpdate, engine::chain(health_status, handle_xp_distribution, handle_monster_death,
                                             handle_spell_casting_state, tick_monster_attack_timers,
                                             reset_attack_state)
                                   .run_if(network::has_authority)
                                   .run_if(serving));
  app.add_systems(FixedUpdate, engine::group(health_regen, mana_regen, stamina_regen).run_if(network::has_authority));

  app.add_event<SpawnMonsterEvent>();
  app.add_systems(FixedUpdate, engine::system(handle_monster_spawns).run_if(network::has_authority).run_if(serving));
}

}  // namespace mechanics_core::monster::plugin
