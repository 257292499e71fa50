/*
 * Wires the player feature into an app: which components are copied to clients, which events cross
 * the network, and which systems run in the fixed step. The registrations come first, then three
 * sets of systems with run conditions and one system without. The sets differ in whether the Learn
 * phase stops them and in how strictly they are ordered.
 */
#include "core/player/plugin.hpp"

#include "core/common/attributes.hpp"
#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/common/stats.hpp"
#include "core/map/membership.hpp"
#include "core/network/registration.hpp"
#include "core/network/conditions.hpp"
#include "core/player/casting.hpp"
#include "core/player/components.hpp"
#include "core/player/death.hpp"
#include "core/player/events.hpp"
#include "core/player/levels.hpp"
#include "core/player/melee.hpp"
#include "core/player/movement.hpp"
#include "core/player/regeneration.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::player::plugin {

bool not_in_learn_phase(std::optional<engine::Res<engine::State<state::RoundState>>> round) {
  // The empty check must stay first, since reading an empty optional is undefined; with no round
  // state, players can therefore move and fight.
  return !round || !(*round)->get().is<state::round_state::Learn>();
}

void Plugin::build(engine::App& app) const {
  using network::Delivery;

  // Treat the order of these calls, down to LevelUp, as part of the protocol: moving one is a
  // protocol change, not a tidy-up. MovementTimer and Dashing are not registered here; what these
  // lists carry of a dash is Transform and PlayerState.
  network::replicate_group<Player, PlayerName, PlayerXP, PlayerEmail, PlayerTeam>(app);
  network::replicate<Dead>(app);
  network::replicate<common::Spellbook>(app);
  network::replicate<AttributePoints>(app);
  network::replicate<SkillPoints>(app);
  network::replicate<map::MapMarker>(app);
  network::replicate_group<common::Level, engine::Transform, common::Health, common::Mana, common::Angle,
                           common::Stamina, common::Attributes, common::Stats, common::Inventory, PlayerState>(app);

  // StateChange is a toggle, so a lost request would leave the player in the opposite state from
  // the one the client expects; reliable, ordered delivery prevents that.
  network::add_client_event<StateChange>(app, Delivery::ReliableOrdered);
  // Unreliable input may not arrive, so its readers must cope with gaps: a lost dash request
  // simply starts no dash.
  network::add_client_event<MoveDirection>(app, Delivery::Unreliable);
  network::add_client_event<DashDirection>(app, Delivery::Unreliable);
  network::add_client_event<LookDirection>(app, Delivery::Unreliable);
  network::add_client_event<InventoryUse>(app, Delivery::Unreliable);
  network::add_client_event<InventorySwap>(app, Delivery::Unreliable);
  network::add_client_event<Melee>(app, Delivery::Unreliable);
  network::add_client_event<Ability>(app, Delivery::Unreliable);
  network::add_client_event<AbilitySwap>(app, Delivery::Unreliable);
  network::add_client_event<Block>(app, Delivery::Unreliable);
  network::add_client_event<AttributeUpgradeRequest>(app, Delivery::ReliableOrdered);

  network::add_server_event<AttributeUpgradeResponse>(app);
  network::add_server_event<LevelUp>(app);

  // Events of other features that the player systems read or write. Their own plugins register
  // them (the network ones with their place in the protocol); these only make sure the queues
  // exist, and change nothing where the owner came first.
  app.add_event<common::KillEvent>();
  app.add_event<item::DropItemsEvent>();
  app.add_event<spell::CleanupPlayerEffectsEvent>();
  app.add_event<buff::CleanupBuffsEvent>();
  app.add_event<network::ToClients<common::PlayerKillEvent>>();
  app.add_event<network::ToClients<common::MeleeSwingEvent>>();
  app.add_event<network::FromClient<SpellSelect>>();
  app.add_event<network::FromClient<SpellSelectByOne>>();
  app.init_resource<map::MapMarkerDB>();
  app.init_resource<state::GameSettings>(state::GameSettings::for_mode(state::GameMode::Competitive));

  using engine::FixedUpdate;
  const auto serving = engine::in_state(state::ServerState::Connected);
  // Moving and fighting: not while spells are learned.
  app.add_systems(FixedUpdate, engine::group(apply_movement, apply_dash, update_dash, handle_melee, tick_attack_timers,
                                             reset_attack_state)
                                   .run_if(not_in_learn_phase)
                                   .run_if(network::has_authority)
                                   .run_if(serving));
  // Death is detected before the pools refill, and a new corpse is turned over in the same step.
  app.add_systems(FixedUpdate, engine::chain(health_status, health_regeneration, mana_regeneration,
                                             stamina_regeneration, handle_player_death)
                                   .run_if(network::has_authority)
                                   .run_if(serving));
  // Idle detection follows walking, which restarts MovementTimer, so a player that walked in this
  // step is not judged by the old value. This group keeps running in the Learn phase while walking
  // stops, so a player who enters it Moving turns Idle after 0.3 s.
  app.add_systems(FixedUpdate, engine::group(engine::system(detect_idle_players).after(apply_movement), apply_angle,
                                             apply_meditation, handle_level_ups, handle_spell_casting_state,
                                             update_selected_spell)
                                   .run_if(network::has_authority)
                                   .run_if(serving));
  // Unlike the sets above, this system has no run condition, so it also runs while the server is
  // not Connected.
  app.add_systems(FixedUpdate, handle_attribute_upgrade_requests);
}

}  // namespace mechanics_core::player::plugin
