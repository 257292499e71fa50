#pragma once
// The match: Waiting for the expected players, the Ready countdown, Live(0, 0) with every player
// replaced by a fresh level-1 character, Finished once the scores decide it, then Waiting again.
// The rounds inside Live are round_flow.hpp's. GameStatePlugin (plugin.hpp) schedules all of it.

#include <optional>

#include "core/network/events.hpp"
#include "core/network/sending.hpp"
#include "core/player/components.hpp"
#include "core/state/events.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/state/settings.hpp"
#include "core/state/timers.hpp"
#include "core/team/events.hpp"
#include "core/team/teams.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::state {

// Each fixed step while Waiting: Ready once every listed player is online, or, without listed
// players, once `min_players` are.
void check_player_count(engine::Res<GameSettings> settings, engine::NextState<GameState>& next_game,
                        engine::Res<OnlinePlayers> online, std::optional<engine::Res<team::Teams>> teams);

// Each fixed step: ends the Ready countdown (Live(0, 0), every player replaced by a fresh one) and
// the Finished display (back to Waiting).
void handle_game_progression(
    engine::Res<engine::Time<engine::Fixed>> time, const engine::State<GameState>& game,
    engine::NextState<GameState>& next_game, engine::NextState<RoundState>& next_round,
    engine::ResMut<ReadyTimer> ready, engine::ResMut<FinishedTimer> finished, engine::Commands commands,
    engine::Query<engine::Entity, const player::Player&, const player::PlayerEmail&, const player::PlayerName&,
                  const player::PlayerTeam&>
        players,
    network::ServerEventWriter<team::TeamRemovePlayer> removals);

// Once per entry into Live: the first round begins with Learn.
void initialize_live_state(engine::NextState<RoundState>& next_round);

// Each fixed step while Live: Finished(winner) once the scores decide the match (match_rules.hpp;
// level scores never do).
void handle_match_completion(const engine::State<GameState>& game, engine::Res<GameSettings> settings,
                             engine::NextState<GameState>& next_game);

// Once per entry into Finished: restarts the finished display.
void start_finished_timer(engine::ResMut<FinishedTimer> finished);

// Observer of a newly connected client: tells it the current states.
void send_state_to_new_player(engine::Trigger<network::ClientConnected> connected,
                              const engine::State<GameState>& game, const engine::State<RoundState>& round,
                              network::ServerEventWriter<GameStateEvent> game_states,
                              network::ServerEventWriter<RoundStateEvent> round_states);

}  // namespace mechanics_core::state
