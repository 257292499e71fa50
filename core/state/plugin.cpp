#include "core/state/plugin.hpp"

#include "core/common/combat.hpp"
#include "core/monster/events.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/spell/events.hpp"
#include "core/state/broadcast.hpp"
#include "core/state/events.hpp"
#include "core/state/match_flow.hpp"
#include "core/state/monster_respawn.hpp"
#include "core/state/resources.hpp"
#include "core/state/respawn.hpp"
#include "core/state/round_flow.hpp"
#include "core/state/round_reset.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::state::plugin {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::state::plugin"};

template <class Target, class S>
bool entered(const S& current, std::optional<S>& seen) {
  const bool entered = current.template is<Target>() && !(seen && seen->template is<Target>());
  seen = current;
  return entered;
}

}  // namespace

bool entered_live_state(const engine::State<GameState>& game, engine::Local<std::optional<GameState>> seen) {
  return entered<game_state::Live>(game.get(), *seen);
}

bool entered_winner_state(const engine::State<RoundState>& round, engine::Local<std::optional<RoundState>> seen) {
  return entered<round_state::Winner>(round.get(), *seen);
}

bool entered_finished_state(const engine::State<GameState>& game, engine::Local<std::optional<GameState>> seen) {
  return entered<game_state::Finished>(game.get(), *seen);
}

void initialize_timer_resources(engine::Commands commands, engine::Res<GameMode> mode,
                                engine::ResMut<GameSettings> settings) {
  *settings = GameSettings::for_mode(*mode);
  MatchTimers timers = MatchTimers::from(settings.get());
  commands.insert_resource(timers.ready);
  commands.insert_resource(timers.learn);
  commands.insert_resource(timers.hunt);
  commands.insert_resource(timers.hold);
  commands.insert_resource(timers.winner);
  commands.insert_resource(timers.finished);
  commands.insert_resource(timers.network);
  logger.info("Initialized game timers for {} mode", engine::reflect::variant_name(*mode));
}

void update_timers_for_mode(engine::Res<GameMode> mode, engine::ResMut<GameSettings> settings,
                            engine::ResMut<ReadyTimer> ready, engine::ResMut<LearnTimer> learn,
                            engine::ResMut<RoundTimer> hunt, engine::ResMut<HoldTimer> hold,
                            engine::ResMut<WinnerTimer> winner, engine::ResMut<FinishedTimer> finished,
                            engine::ResMut<NetworkUpdateTimer> network) {
  const GameSettings wanted = GameSettings::for_mode(*mode);
  if (settings.get() == wanted) return;
  *settings = wanted;
  const MatchTimers fresh = MatchTimers::from(wanted);
  *ready = fresh.ready;
  *learn = fresh.learn;
  *hunt = fresh.hunt;
  *hold = fresh.hold;
  *winner = fresh.winner;
  *finished = fresh.finished;
  *network = fresh.network;
  logger.info("Updated game timers for {} mode", engine::reflect::variant_name(*mode));
}

void GameStatePlugin::build(engine::App& app) const {
  using namespace engine;
  using network::client_connected;
  using network::has_authority;
  const GameState waiting{game_state::Waiting{}};

  app.insert_state(GameState{game_state::Loading{}});
  app.insert_state(RoundState{round_state::Waiting{}});

  app.init_resource<OnlinePlayers>();
  app.init_resource<RoundCounter>();
  app.init_resource<GameMode>(GameMode::Competitive);
  app.init_resource<GameSettings>(GameSettings::for_mode(GameMode::Competitive));

  app.add_event<spell::CleanupPlayerEffectsEvent>();
  app.add_event<GameStateEvent>();
  app.add_event<RoundStateEvent>();
  app.add_event<common::KillEvent>();
  network::add_server_event<common::PlayerKillEvent>(app);
  network::add_server_event<monster::MonsterKillEvent>(app);
  network::add_server_event<RespawnTimerUpdate>(app);
  network::add_server_event<GameStateEvent>(app);
  network::add_server_event<RoundStateEvent>(app);
  network::add_server_event<RoundTimeUpdate>(app);

  app.add_observer(send_state_to_new_player);

  // The phase clocks and the network period, from the settings of the starting mode.
  app.add_systems(Startup, initialize_timer_resources);
  // Each fixed step once the match has left Waiting: a live round, a round's winner display and the
  // match result display start their clocks on the step they are entered.
  app.add_systems(FixedUpdate,
                  chain(system(initialize_live_state).run_if(has_authority).run_if(entered_live_state),
                        system(start_winner_timer).run_if(has_authority).run_if(entered_winner_state),
                        system(start_finished_timer).run_if(has_authority).run_if(entered_finished_state))
                      .run_if(not_in_state(waiting)));
  // A drawn round and the ready countdown start their clocks as they are entered.
  app.add_systems(on_enter(RoundState{round_state::Tie{}}), system(start_tie_timer).run_if(has_authority));
  app.add_systems(on_enter(GameState{game_state::Ready{}}), system(start_ready_timer).run_if(has_authority));
  // The same two displays started from Update too, for frames that run no fixed step.
  app.add_systems(Update, group(system(start_winner_timer).run_if(has_authority).run_if(entered_winner_state),
                                system(start_finished_timer).run_if(has_authority).run_if(entered_finished_state)));
  // The round reset as a round's Learn phase begins, in this order: the Learn clock, the round number
  // (which scales the monsters), everybody to a team spawn, the ground items, monsters and buffs
  // cleared, the map's buffs placed, the players made whole, the monsters placed for the new round,
  // and the treasure taken from every inventory.
  app.add_systems(on_enter(RoundState{round_state::Learn{}}),
                  chain(start_learn_timer, increment_round_counter, spawn_players_at_team_spawns, cleanup_ground_items,
                        cleanup_monsters, cleanup_ground_buffs, spawn_map_buffs, reset_players,
                        respawn_monsters_for_round, remove_treasure_from_inventories)
                      .run_if(has_authority));
  // The Hunt clock starts as the Hunt phase begins.
  app.add_systems(on_enter(RoundState{round_state::Hunt{}}), system(start_hunt_timer).run_if(has_authority));
  // During Hunt: who picks up the treasure, whether the Hunt clock or a side ran out, and whether a
  // side already holds the round.
  app.add_systems(FixedUpdate, group(check_treasure_pickup, check_hunt_timer_conditions, check_hold_phase_winner)
                                   .run_if(has_authority)
                                   .run_if(in_state(RoundState{round_state::Hunt{}})));
  // During Hold: whether the side holding the treasure wins the round.
  app.add_systems(FixedUpdate, system(check_hold_phase_winner)
                                   .run_if(has_authority)
                                   .run_if(in_state(RoundState{round_state::Hold{}})));
  // The Hold clock starts as the Hold phase begins.
  app.add_systems(on_enter(RoundState{round_state::Hold{}}), system(start_hold_timer).run_if(has_authority));
  // While Waiting, whether enough players are there to start; dead players' respawn countdowns.
  app.add_systems(FixedUpdate, system(check_player_count).run_if(in_state(waiting)));
  app.add_systems(FixedUpdate, handle_respawn_timers);
  // A connected client mirrors the states the server announces.
  app.add_systems(FixedUpdate, group(replicate_round_state, replicate_game_state).run_if(client_connected));
  // The match and round flow: phases follow their clocks, and the match ends after its rounds.
  app.add_systems(FixedUpdate, group(handle_game_progression, handle_round_progression, handle_match_completion)
                                   .run_if(has_authority));
  // Once the match has begun: respawn countdowns and the phase clocks sent to the players.
  app.add_systems(FixedUpdate, group(send_respawn_timer_updates, send_network_updates)
                                   .run_if(has_authority)
                                   .run_if(not_in_state(waiting)));
  // A new mode brings its own clock lengths.
  app.add_systems(Update, system(update_timers_for_mode).run_if(resource_changed<GameMode>()));
}

}  // namespace mechanics_core::state::plugin
