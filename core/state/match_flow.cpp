/*
 * Moves the match from state to state by requesting the next one through NextState; a request
 * takes effect later, so a system can run again before its own request is applied. Player counts
 * lead out of Waiting and round scores out of Live, while the Ready and Finished clocks end the
 * other two states. Entering Live requests the first Learn phase, whose entry runs the round reset
 * chain scheduled in plugin.cpp. A client that connects is sent both states directly.
 */
#include "core/state/match_flow.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "core/map/membership.hpp"
#include "core/player/bundle.hpp"
#include "core/state/match_rules.hpp"
#include "core/state/round_reset.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "models/player.hpp"

namespace mechanics_core::state {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::state"};

// Every attribute of a fresh character at the start of a match.
inline constexpr uint32_t kFreshAttribute = 20;

// What has to outlive a player's old entity: copies, because that entity is despawned before its
// replacement is built.
struct Remembered {
  std::string email;
  std::string name;
  uint64_t id = 0;
  team::TeamId team = team::TeamId::A;
};

// Works in two passes: the first copies each identity and despawns the old entity, the second
// spawns the replacements, so no player is added while the query is still being walked. Level,
// items and whatever else the old entity carried are not copied and so start afresh.
void reset_players_for_match(
    engine::Commands& commands,
    engine::Query<engine::Entity, const player::Player&, const player::PlayerEmail&, const player::PlayerName&,
                  const player::PlayerTeam&>& players,
    network::ServerEventWriter<team::TeamRemovePlayer>& removals) {
  std::vector<Remembered> remembered;
  for (auto [entity, player, email, name, team] : players) {
    remembered.push_back({email.value, name.value, player.value, team.value});
    removals.broadcast(team::TeamRemovePlayer{player.value});
    commands.entity(entity).despawn_recursive();
    logger.info("💀 Despawned player {} ({}) and cleared team UI", name.value, player.value);
  }
  logger.info("🧹 Cleared all teams");

  const auto attributes = shared::models::player::Attributes::all(kFreshAttribute);
  for (Remembered& r : remembered) {
    // The email is moved because nothing reads it again; the name is copied because the log line
    // below still needs it.
    auto bundle = player::PlayerBundle::create(r.id, std::move(r.email), r.name,
                                               shared::models::player::Player::create(attributes));
    // The bundle is created without a team, so the remembered one is written in before spawning;
    // otherwise the player could change sides between matches.
    bundle.get<player::PlayerTeam>().value = r.team;
    commands.spawn(std::move(bundle), map::MapMarker{}).insert(living_player_collider());
    logger.info("✨ Respawned fresh player {} ({}) - ready for new match", r.name, r.id);
  }
  logger.info("🏆 All players reset and ready for matchmaking!");
}

}  // namespace

void check_player_count(engine::Res<GameSettings> settings, engine::NextState<GameState>& next_game,
                        engine::Res<OnlinePlayers> online, std::optional<engine::Res<team::Teams>> teams) {
  // Asked already: a server catching up runs many steps before the state changes.
  if (next_game.pending() && next_game.pending()->is<game_state::Ready>()) return;
  // A missing Teams resource and one without members both give 0 and fall back to min_players.
  // With 6 listed members, 5 online players keep waiting even if min_players is 2.
  const std::size_t expected = teams ? (*teams)->member_count() : 0;
  if (expected > 0) {
    if (online->size() < expected) return;
    logger.info("✅ All expected players connected - Moving to Ready phase");
  } else {
    if (online->size() < settings->min_players) return;
    logger.info("✅ Minimum players reached (no teams mode) - Moving to Ready phase");
  }
  next_game.set(game_state::Ready{});
}

// Ticks only the clock of the current state, so neither countdown advances during the other; in
// Loading, Waiting and Live it does nothing.
void handle_game_progression(
    engine::Res<engine::Time<engine::Fixed>> time, const engine::State<GameState>& game,
    engine::NextState<GameState>& next_game, engine::NextState<RoundState>& next_round,
    engine::ResMut<ReadyTimer> ready, engine::ResMut<FinishedTimer> finished, engine::Commands commands,
    engine::Query<engine::Entity, const player::Player&, const player::PlayerEmail&, const player::PlayerName&,
                  const player::PlayerTeam&>
        players,
    network::ServerEventWriter<team::TeamRemovePlayer> removals) {
  if (game->is<game_state::Ready>()) {
    // Acting on the step the countdown ends, not on every step after it, keeps the players from
    // being replaced twice while the state change is pending.
    if (!ready->timer.tick(time->delta()).just_finished()) return;
    logger.info("🚀 Ready phase ended - Starting match");
    next_game.set(game_state::Live{0, 0});
    reset_players_for_match(commands, players, removals);
  } else if (game->is<game_state::Finished>()) {
    if (!finished->timer.tick(time->delta()).just_finished()) return;
    logger.info("🏁 Match finished timer ended - Returning to waiting");
    next_game.set(game_state::Waiting{});
    // The round state goes back too, so the next match begins its first round from Waiting and not
    // from the phase this match ended in.
    next_round.set(round_state::Waiting{});
  }
}

void initialize_live_state(engine::NextState<RoundState>& next_round) {
  logger.info("⚔️  MATCH STARTED - Beginning first round");
  next_round.set(round_state::Learn{});
}

void handle_match_completion(const engine::State<GameState>& game, engine::Res<GameSettings> settings,
                             engine::NextState<GameState>& next_game) {
  // Null outside Live, since the system is scheduled for every match state.
  const auto* live = game->get_if<game_state::Live>();
  if (!live) return;
  // With max_rounds 6, a score of 4:1 ends the match because 4 exceeds half of 6, while 3:2 plays
  // on: neither side is past 3 and only 5 rounds are done.
  const std::optional<team::TeamId> winner = match_winner(live->a, live->b, settings->max_rounds);
  if (!winner) return;
  logger.info("🏆 MATCH COMPLETED! Team {} wins with score {}-{}", team::letter(*winner), live->a, live->b);
  next_game.set(game_state::Finished{*winner});
}

// Rewinds the clock that handle_game_progression ticks; without this, time elapsed in an earlier
// display would carry over.
void start_finished_timer(engine::ResMut<FinishedTimer> finished) {
  logger.info("🏁 MATCH FINISHED - Returning to lobby in {} seconds", finished->phase_length);
  finished->timer.reset();
}

// send_network_updates announces a state when it changes, so without this a newcomer would not
// learn the current states until the next change.
void send_state_to_new_player(engine::Trigger<network::ClientConnected> connected,
                              const engine::State<GameState>& game, const engine::State<RoundState>& round,
                              network::ServerEventWriter<GameStateEvent> game_states,
                              network::ServerEventWriter<RoundStateEvent> round_states) {
  const uint64_t client = connected->client_id;
  logger.info("Sending current game state to newly connected player {}", client);
  game_states.send_to(client, GameStateEvent{game.get()});
  round_states.send_to(client, RoundStateEvent{round.get()});
}

}  // namespace mechanics_core::state
