/*
 * Registers everything the spell feature needs with the app: definition loading, replicated
 * components, network and local events, and the fixed-step systems with their run conditions.
 * Casting, learning and the simulation group are gated separately, because each is allowed in
 * different phases.
 */
#include "core/spell/plugin.hpp"

#include "core/common/character.hpp"
#include "core/common/combat.hpp"
#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/player/events.hpp"
#include "core/spell/casting.hpp"
#include "core/spell/components.hpp"
#include "core/spell/effects.hpp"
#include "core/spell/events.hpp"
#include "core/spell/flight.hpp"
#include "core/spell/learning.hpp"
#include "core/spell/loading.hpp"
#include "core/state/app_state.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::spell::plugin {

// Both resources are optional, so the condition can be asked before a round or a mode exists; a
// missing one counts as no. Practice is looked at only when the round is not in Learn.
bool in_learn_or_practice(std::optional<engine::Res<engine::State<state::RoundState>>> round,
                          std::optional<engine::Res<state::GameMode>> mode) {
  if (round && (*round)->get().is<state::round_state::Learn>()) return true;
  return mode && **mode == state::GameMode::Practice;
}

void Plugin::build(engine::App& app) const {
  using network::Delivery;

  register_definition_loading(app, network::has_authority);
  app.init_resource<NextSpellId>();

  network::replicate_group<Spell, SpellDefId, engine::Transform, SpellState, SpellCaster, common::Angle>(app);
  network::replicate<SpellEffects>(app);
  network::replicate<SpellDuration>(app);
  network::replicate<SpellCastTimer>(app);
  network::replicate<SpellRange>(app);
  network::replicate<SpellRadius>(app);

  app.add_event<CastSpellEvent>();

  network::add_server_event<SpellCastingEvent>(app);
  network::add_server_event<SpellMovingEvent>(app);
  network::add_server_event<SpellCollisionEvent>(app);
  network::add_server_event<MeleeCollisionEvent>(app);
  network::add_server_event<common::MeleeSwingEvent>(app);
  network::add_server_event<SpellLearnResponse>(app);

  // Learn requests need ordered delivery: an Upgrade that overtook the Learn of the same spell
  // would be refused as unknown. The selections are sent without that guarantee.
  network::add_client_event<player::SpellSelect>(app, Delivery::Unreliable);
  network::add_client_event<player::SpellSelectByOne>(app, Delivery::Unreliable);
  network::add_client_event<SpellLearnRequest>(app, Delivery::ReliableOrdered);

  // Events of other features that the spell systems read. Their own plugins register them (the
  // Ability press with its place in the protocol); these only make sure the queues exist.
  app.add_event<network::FromClient<player::Ability>>();
  app.add_event<CleanupPlayerEffectsEvent>();
  app.init_resource<map::MapMarkerDB>();

  using engine::FixedUpdate;
  const auto serving = engine::in_state(state::ServerState::Connected);
  // The Learn phase blocks casting even in a practice game, since this condition looks at the
  // round state and not at the mode.
  app.add_systems(FixedUpdate, engine::system(player_spell_casting_event)
                                   .run_if(engine::not_in_state(state::RoundState{state::round_state::Learn{}}))
                                   .run_if(network::has_authority)
                                   .run_if(serving));
  app.add_systems(FixedUpdate, engine::system(handle_spell_learn_requests).run_if(in_learn_or_practice));
  // Three of these run in a fixed order: flight, then apply_spell_effects, then
  // process_active_effects. Effects are thus applied with the positions of the current step, and
  // those just applied are processed within the same step. The other systems are given no order
  // here, so none may rely on running before or after another.
  app.add_systems(FixedUpdate,
                  engine::group(engine::system(apply_spell_effects).after(handle_moving_spells),
                                engine::system(process_active_effects).after(apply_spell_effects),
                                handle_spell_effect_cleanup, update_spell_cooldowns, update_casting_timers,
                                handle_release_ability, handle_moving_spells, handle_active_spells, spawn_spells)
                      .run_if(network::has_authority)
                      .run_if(serving));
}

}  // namespace mechanics_core::spell::plugin
