#pragma once
// Keeping the clients in step with the match: the server announces every change of the match and
// round states and, ten times a second, the clock of the current phase; a connected client copies
// the announced states into its own state machine. A client that connects mid-match gets the
// current states once from send_state_to_new_player (match_flow.hpp).

#include <optional>

#include "core/network/sending.hpp"
#include "core/state/events.hpp"
#include "core/state/game_state.hpp"
#include "core/state/timers.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::state {

// The states send_network_updates announced last; empty until its first run.
struct AnnouncedStates {
  std::optional<GameState> game;
  std::optional<RoundState> round;
};

// Each fixed step (not while Waiting): ticks the broadcast period; announces a changed match or
// round state to every client at once, and the phase clock whenever a period ends.
void send_network_updates(engine::Res<engine::Time<engine::Fixed>> time, engine::ResMut<NetworkUpdateTimer> period,
                          const engine::State<GameState>& game, const engine::State<RoundState>& round,
                          engine::Res<ReadyTimer> ready, engine::Res<LearnTimer> learn, engine::Res<RoundTimer> hunt,
                          engine::Res<HoldTimer> hold, engine::Res<WinnerTimer> winner,
                          engine::Res<FinishedTimer> finished, network::ServerEventWriter<GameStateEvent> game_states,
                          network::ServerEventWriter<RoundStateEvent> round_states,
                          network::ServerEventWriter<RoundTimeUpdate> clocks, engine::Local<AnnouncedStates> announced);

// On a connected client, each fixed step: requests every received state, the last one winning.
void replicate_game_state(engine::EventReader<GameStateEvent> received, engine::NextState<GameState>& next_game);
void replicate_round_state(engine::EventReader<RoundStateEvent> received, engine::NextState<RoundState>& next_round);

}  // namespace mechanics_core::state
