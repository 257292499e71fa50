#include "core/monster/ai/plugin.hpp"

#include "core/common/combat.hpp"
#include "core/map/membership.hpp"
#include "core/monster/ai/casting.hpp"
#include "core/monster/ai/chase.hpp"
#include "core/monster/ai/melee.hpp"
#include "core/monster/ai/scoring.hpp"
#include "core/monster/ai/targets.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/spell/definition.hpp"
#include "core/spell/events.hpp"
#include "core/state/app_state.hpp"
#include "engine/ai/ai.hpp"

namespace mechanics_core::monster::ai {

void Plugin::build(engine::App& app) const {
  app.add_plugins(engine::ai::Plugin{engine::PreUpdate, engine::Last});

  // Resources and events of other features the AI reads or writes: their own plugins register
  // them; these only make sure they exist.
  app.init_resource<spell::SpellDefinitions>();
  app.init_resource<map::MapMarkerDB>();
  app.add_event<network::ToClients<common::MeleeSwingEvent>>();
  app.add_event<spell::CastSpellEvent>();

  // The walls every sight test of a step looks at: gathered before the aim of casting monsters in
  // the fixed step and before the scorers and actions of the frame.
  app.init_resource<WallsByMap>();
  app.add_systems(engine::FixedUpdate, engine::system(gather_sight_walls).before(update_casting_monster_aim));
  app.add_systems(engine::PreUpdate, engine::system(gather_sight_walls)
                                         .before(player_in_range_scorer)
                                         .before(cast_spell_action)
                                         .run_if(network::has_authority)
                                         .run_if(engine::in_state(state::ServerState::Connected)));

  app.add_systems(engine::FixedUpdate,
                  engine::group(melee_attack_system, update_casting_monster_aim, update_monster_targets,
                                tick_monster_cooldowns, handle_completed_casting, tick_spell_attempt_timers,
                                cleanup_invalid_last_attackers));

  const auto serving = engine::in_state(state::ServerState::Connected);
  app.add_systems(engine::PreUpdate,
                  engine::ai::actions(chase_player_action, cast_spell_action).run_if(network::has_authority).run_if(serving));
  app.add_systems(engine::PreUpdate,
                  engine::ai::scorers(player_in_range_scorer).run_if(network::has_authority).run_if(serving));
}

}  // namespace mechanics_core::monster::ai
