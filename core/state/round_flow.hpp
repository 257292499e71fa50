#pragma once
// The rounds of a live match: Learn, Hunt, Hold when a living team member first holds a treasure,
// then the Winner or Tie display; after it the winner's score rises and a new round begins unless
// the scores decide the match. Level scores after all rounds (3:3 of 6) never decide it: the teams
// play deciding rounds until one leads. GameStatePlugin (plugin.hpp) schedules all of it.

#include <cstdint>
#include <optional>

#include "core/common/inventory.hpp"
#include "core/item/definition.hpp"
#include "core/player/components.hpp"
#include "core/state/game_state.hpp"
#include "core/state/settings.hpp"
#include "core/state/timers.hpp"
#include "core/team/teams.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/clock.hpp"

namespace mechanics_core::state {

// Phase starts: each logs its phase's length and restarts its timer (length and mode stay).
void start_ready_timer(engine::ResMut<ReadyTimer> timer);
void start_learn_timer(engine::ResMut<LearnTimer> timer);
void start_hunt_timer(engine::ResMut<RoundTimer> timer);
void start_hold_timer(engine::ResMut<HoldTimer> timer);
void start_tie_timer(engine::ResMut<WinnerTimer> timer);
void start_winner_timer(engine::ResMut<WinnerTimer> timer);

using TreasureCarriers = engine::Query<const player::Player&, const common::Inventory&, engine::Without<player::Dead>>;

struct TreasureHolder {
  uint64_t player = 0;
  team::TeamId team = team::TeamId::A;
  bool operator==(const TreasureHolder&) const = default;
};

// The first living player, in spawn order, who carries an item whose definition is a treasure and
// who plays in a team. Item ids without a definition are no treasure; quantities are not looked at.
std::optional<TreasureHolder> find_treasure_holder(const TreasureCarriers& players, const item::ItemDefinitions& items,
                                                   const team::Teams& teams);

// Each fixed step while Hunt: a treasure holder starts the Hold phase.
void check_treasure_pickup(TreasureCarriers players, engine::Res<item::ItemDefinitions> items,
                           std::optional<engine::Res<team::Teams>> teams, engine::NextState<RoundState>& next_round);

// Each fixed step while Hunt: the hunt timer running out makes the round a Tie.
void check_hunt_timer_conditions(engine::Res<engine::Time<engine::Fixed>> time, engine::ResMut<RoundTimer> hunt,
                                 engine::NextState<RoundState>& next_round);

// Each fixed step; acts only while Hold: when the hold timer ends, whoever holds a treasure then
// wins the round for the team, otherwise it is a Tie.
void check_hold_phase_winner(const engine::State<RoundState>& round, engine::Res<engine::Time<engine::Fixed>> time,
                             engine::ResMut<HoldTimer> hold, TreasureCarriers players,
                             engine::Res<item::ItemDefinitions> items, std::optional<engine::Res<team::Teams>> teams,
                             engine::NextState<RoundState>& next_round);

// Each fixed step while Live: ends Learn, and the Winner and Tie displays (scores, new round).
void handle_round_progression(const engine::State<GameState>& game, const engine::State<RoundState>& round,
                              engine::Res<GameSettings> settings, engine::Res<engine::Time<engine::Fixed>> time,
                              engine::ResMut<LearnTimer> learn, engine::ResMut<WinnerTimer> winner,
                              engine::NextState<GameState>& next_game, engine::NextState<RoundState>& next_round);

}  // namespace mechanics_core::state
