#pragma once
// GameStatePlugin: the match state machine, the last feature plugin GamePlugin adds. It registers
// the match and round states, the mode with its settings and phase timers, the round counter, the
// index of online players, the match's events, the observer that tells a new client the current
// states, and every system of the match flow (match_flow.hpp), the round flow (round_flow.hpp and
// the round reset of round_reset.hpp and monster_respawn.hpp), the broadcast (broadcast.hpp) and
// the respawns (respawn.hpp), each with its schedule, conditions and order.
//
// The match logic runs under the authority condition (network/conditions.hpp); a client connected
// to a server only mirrors the states it receives.

#include <optional>

#include "core/state/game_state.hpp"
#include "core/state/settings.hpp"
#include "core/state/timers.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::state::plugin {

// Conditions true once per entry into their target: Live (any scores), Winner (either team),
// Finished (either team). Each registration keeps its own memory of the value it saw at its
// previous evaluation (none at first) and answers true when the current value is the target and
// the remembered one is not. Always attach them after the authority condition, which then keeps
// them from evaluating (and remembering) where it is false.
bool entered_live_state(const engine::State<GameState>& game, engine::Local<std::optional<GameState>> seen);
bool entered_winner_state(const engine::State<RoundState>& round, engine::Local<std::optional<RoundState>> seen);
bool entered_finished_state(const engine::State<GameState>& game, engine::Local<std::optional<GameState>> seen);

// At start-up: GameSettings from the mode, and the seven timers fresh from the settings.
void initialize_timer_resources(engine::Commands commands, engine::Res<GameMode> mode,
                                engine::ResMut<GameSettings> settings);

// Per frame after a mode change: when the mode's settings differ from GameSettings, takes them
// and replaces every timer with a fresh one of its new length.
void update_timers_for_mode(engine::Res<GameMode> mode, engine::ResMut<GameSettings> settings,
                            engine::ResMut<ReadyTimer> ready, engine::ResMut<LearnTimer> learn,
                            engine::ResMut<RoundTimer> hunt, engine::ResMut<HoldTimer> hold,
                            engine::ResMut<WinnerTimer> winner, engine::ResMut<FinishedTimer> finished,
                            engine::ResMut<NetworkUpdateTimer> network);

struct GameStatePlugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::state::plugin

namespace mechanics_core::state {
using plugin::GameStatePlugin;
}  // namespace mechanics_core::state
