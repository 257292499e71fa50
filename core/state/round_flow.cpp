/*
 * Drives a round from phase to phase by ticking the phase timers in fixed steps and requesting the
 * next RoundState. The start functions rewind a timer as its phase begins, and the step functions
 * act in the one step where a timer ends. Hunt is left by check_treasure_pickup or
 * check_hunt_timer_conditions, Hold by check_hold_phase_winner, and Learn, Tie and Winner by
 * handle_round_progression, which also writes the scores into GameState. Once the scores decide
 * the match, no further round state is requested here.
 */
#include "core/state/round_flow.hpp"

#include "core/state/match_rules.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::state {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::state"};

bool is_treasure(uint32_t item_id, const item::ItemDefinitions& items) {
  const item::ItemDefinition* definition = items.find(item_id);
  return definition && definition->kind == item::ItemKind::Treasure;
}

// Gives the callers one Teams reference whether or not the resource exists, so
// find_treasure_holder needs no case for missing teams.
const team::Teams& teams_or_none(const std::optional<engine::Res<team::Teams>>& teams) {
  return teams ? teams->get() : team::Teams::none();
}

// Level scores after all rounds: the match goes on with a deciding round.
void announce_deciding_round(uint32_t a, uint32_t b, uint32_t max_rounds) {
  // The sum is taken in 64 bits so that two large scores cannot wrap. With six rounds, 3-3 gives 6
  // >= 6 and is logged, while 2-2 gives 4 and is not.
  if (a == b && uint64_t{a} + b >= max_rounds) logger.info("⚖️ Scores level at {}-{} - Playing a deciding round", a, b);
}

}  // namespace

void start_ready_timer(engine::ResMut<ReadyTimer> timer) {
  logger.info("🚀 READY PHASE - Match starting in {} seconds", timer->phase_length);
  timer->timer.reset();
}

void start_learn_timer(engine::ResMut<LearnTimer> timer) {
  logger.info("❄️  LEARN TIME - Players have {} seconds to prepare", timer->phase_length);
  timer->timer.reset();
}

void start_hunt_timer(engine::ResMut<RoundTimer> timer) {
  logger.info("🏹 HUNT PHASE - Players have {} seconds to hunt monsters", timer->phase_length);
  timer->timer.reset();
}

void start_hold_timer(engine::ResMut<HoldTimer> timer) {
  logger.info("🏆 HOLD PHASE - Players have {} seconds to hold their items", timer->phase_length);
  timer->timer.reset();
}

// Tie and Winner share WinnerTimer; that works because a round is in only one of them at a time
// and each rewinds the timer when it starts.
void start_tie_timer(engine::ResMut<WinnerTimer> timer) {
  logger.info("🤝 TIE - Displaying result for {} seconds", timer->phase_length);
  timer->timer.reset();
}

void start_winner_timer(engine::ResMut<WinnerTimer> timer) {
  logger.info("🎉 WINNER ANNOUNCED - Displaying results for {} seconds", timer->phase_length);
  timer->timer.reset();
}

std::optional<TreasureHolder> find_treasure_holder(const TreasureCarriers& players, const item::ItemDefinitions& items,
                                                   const team::Teams& teams) {
  for (auto [player, inventory] : players) {
    bool carries = false;
    for (const common::InventorySlot& slot : inventory.items) {
      if (is_treasure(slot.item_id, items)) {
        carries = true;
        break;
      }
    }
    if (!carries) continue;
    // A carrier without a team is passed over and the search goes on, so it cannot hide a team
    // member further down the query.
    if (std::optional<team::TeamId> team = teams.team_id_of(player.value)) return TreasureHolder{player.value, *team};
  }
  return std::nullopt;
}

void check_treasure_pickup(TreasureCarriers players, engine::Res<item::ItemDefinitions> items,
                           std::optional<engine::Res<team::Teams>> teams, engine::NextState<RoundState>& next_round) {
  const std::optional<TreasureHolder> holder = find_treasure_holder(players, *items, teams_or_none(teams));
  if (!holder) return;
  logger.info("💎 TREASURE ACQUIRED! Player {} (Team {}) picked up treasure - Starting HOLD phase!", holder->player,
              team::letter(holder->team));
  next_round.set(round_state::Hold{});
}

void check_hunt_timer_conditions(engine::Res<engine::Time<engine::Fixed>> time, engine::ResMut<RoundTimer> hunt,
                                 engine::NextState<RoundState>& next_round) {
  if (!hunt->timer.tick(time->delta()).just_finished()) return;
  logger.info("⏰ Hunt timer exhausted - No treasure collected, round is a TIE!");
  next_round.set(round_state::Tie{});
}

void check_hold_phase_winner(const engine::State<RoundState>& round, engine::Res<engine::Time<engine::Fixed>> time,
                             engine::ResMut<HoldTimer> hold, TreasureCarriers players,
                             engine::Res<item::ItemDefinitions> items, std::optional<engine::Res<team::Teams>> teams,
                             engine::NextState<RoundState>& next_round) {
  // Returning before the tick keeps time spent in other phases from using up the hold time.
  if (!round->is<round_state::Hold>()) return;
  if (!hold->timer.tick(time->delta()).just_finished()) return;
  logger.info("⏰ Hold timer finished - Checking who has the treasure!");
  // The holder is looked up afresh, so whoever triggered Hold has no claim: if A picks the
  // treasure up and B carries it when the timer ends, B's team wins. If both teams carry one, the
  // first carrier in the query decides.
  const std::optional<TreasureHolder> holder = find_treasure_holder(players, *items, teams_or_none(teams));
  if (!holder) {
    logger.info("🤝 TIE! No one held the treasure at end of Hold phase");
    next_round.set(round_state::Tie{});
    return;
  }
  const std::string_view team = team::letter(holder->team);
  logger.info("💎 TREASURE VICTORY! Player {} (Team {}) held the treasure - Team {} wins!", holder->player, team, team);
  next_round.set(round_state::Winner{holder->team});
}

void handle_round_progression(const engine::State<GameState>& game, const engine::State<RoundState>& round,
                              engine::Res<GameSettings> settings, engine::Res<engine::Time<engine::Fixed>> time,
                              engine::ResMut<LearnTimer> learn, engine::ResMut<WinnerTimer> winner,
                              engine::NextState<GameState>& next_game, engine::NextState<RoundState>& next_round) {
  const auto* live = game->get_if<game_state::Live>();
  if (!live) return;
  const uint32_t max_rounds = settings->max_rounds;

  if (round->is<round_state::Learn>()) {
    if (!learn->timer.tick(time->delta()).just_finished()) return;
    logger.info("❄️  Learn time ended - Starting hunt phase");
    next_round.set(round_state::Hunt{});
  } else if (round->is<round_state::Tie>()) {
    if (!winner->timer.tick(time->delta()).just_finished()) return;
    // A tie adds no point, so the current scores are tested as they are. If they decide the match,
    // returning here keeps a new Learn phase from being requested.
    if (match_decided(live->a, live->b, max_rounds)) {
      logger.info("🤝 Tie display ended - Match is complete, waiting for game state transition");
      return;
    }
    logger.info("🤝 Tie display ended - Starting new round (no score change)");
    announce_deciding_round(live->a, live->b, max_rounds);
    next_round.set(round_state::Learn{});
  } else if (const auto* shown = round->get_if<round_state::Winner>()) {
    if (!winner->timer.tick(time->delta()).just_finished()) return;
    logger.info("🎉 Winner display ended");
    // Works on a copy because live points into the current state, which is read-only here; the
    // check and the logs below must therefore read scores, not live.
    game_state::Live scores = *live;
    (shown->team == team::TeamId::A ? scores.a : scores.b) += 1;
    // Requested before the match check, so the deciding point is recorded too. From 3-2 with six
    // rounds, a win for B gives 3-3, which decides nothing, so a deciding round is announced and
    // Learn follows.
    next_game.set(scores);
    logger.info("📊 Score updated: Team A: {} - Team B: {}", scores.a, scores.b);
    if (match_decided(scores.a, scores.b, max_rounds)) {
      logger.info("Match is complete, waiting for game state transition");
      return;
    }
    logger.info("Starting new round");
    announce_deciding_round(scores.a, scores.b, max_rounds);
    next_round.set(round_state::Learn{});
  }
}

}  // namespace mechanics_core::state
