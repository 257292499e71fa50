/*
 * Carries the match state from server to clients. On the server, send_network_updates compares the
 * current game and round states with the ones it last announced, broadcasts a change in the same
 * run, and sends the running phase's clock only when its period ends. On the client, the two
 * replicate functions hand each received state to the local state machine through NextState.
 */
#include "core/state/broadcast.hpp"

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::state {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::state"};

// A template because each phase has its own timer type; the remaining time and the full length
// come from the same timer, so they belong together.
template <class Phase>
RoundTimeUpdate clock_of(const PhaseTimer<Phase>& timer, TimerPhase phase) {
  return RoundTimeUpdate{timer.timer.remaining_secs(), timer.phase_length, phase};
}

}  // namespace

void send_network_updates(engine::Res<engine::Time<engine::Fixed>> time, engine::ResMut<NetworkUpdateTimer> period,
                          const engine::State<GameState>& game, const engine::State<RoundState>& round,
                          engine::Res<ReadyTimer> ready, engine::Res<LearnTimer> learn, engine::Res<RoundTimer> hunt,
                          engine::Res<HoldTimer> hold, engine::Res<WinnerTimer> winner,
                          engine::Res<FinishedTimer> finished, network::ServerEventWriter<GameStateEvent> game_states,
                          network::ServerEventWriter<RoundStateEvent> round_states,
                          network::ServerEventWriter<RoundTimeUpdate> clocks, engine::Local<AnnouncedStates> announced) {
  // Ticked first and once per run, so the period keeps advancing even when the function returns
  // early.
  const bool period_ended = period->timer.tick(time->delta()).just_finished();

  // The remembered state is empty on the first run, so the starting state is announced once
  // without any change.
  if (!announced->game || !(*announced->game == game.get())) {
    logger.debug("📡 Broadcasting game state change: {}", engine::debug_string(game.get()));
    game_states.broadcast(GameStateEvent{game.get()});
    announced->game = game.get();
  }
  if (!announced->round || !(*announced->round == round.get())) {
    logger.debug("📡 Broadcasting round state change: {}", engine::debug_string(round.get()));
    round_states.broadcast(RoundStateEvent{round.get()});
    announced->round = round.get();
  }

  // The return comes after the state broadcasts, so a change never waits for the period; only the
  // clock does.
  if (!period_ended) return;
  const std::optional<TimerPhase> phase = clock_phase(game.get(), round.get());
  // Some combinations of game and round state have no clock, and then nothing is sent for this
  // period.
  if (!phase) return;
  switch (*phase) {
    case TimerPhase::Ready: clocks.broadcast(clock_of(*ready, *phase)); break;
    case TimerPhase::Learn: clocks.broadcast(clock_of(*learn, *phase)); break;
    case TimerPhase::Hunt: clocks.broadcast(clock_of(*hunt, *phase)); break;
    case TimerPhase::Hold: clocks.broadcast(clock_of(*hold, *phase)); break;
    case TimerPhase::Winner: clocks.broadcast(clock_of(*winner, *phase)); break;
    case TimerPhase::Finished: clocks.broadcast(clock_of(*finished, *phase)); break;
  }
}

void replicate_game_state(engine::EventReader<GameStateEvent> received, engine::NextState<GameState>& next_game) {
  for (const GameStateEvent& event : received.read()) {
    logger.info("📡 Client received game state: {}", engine::debug_string(event.state));
    // With several events in one run, each is set in order, so the newest is set last.
    next_game.set(event.state);
  }
}

void replicate_round_state(engine::EventReader<RoundStateEvent> received, engine::NextState<RoundState>& next_round) {
  for (const RoundStateEvent& event : received.read()) {
    logger.info("📡 Client received round state: {}", engine::debug_string(event.state));
    next_round.set(event.state);
  }
}

}  // namespace mechanics_core::state
