// The match and round rules, system by system: the completion rule, the end of a result display,
// the treasure holder, the respawns, the mirroring on a client.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/item/definition.hpp"
#include "core/player/components.hpp"
#include "core/state/broadcast.hpp"
#include "core/state/match_flow.hpp"
#include "core/state/respawn.hpp"
#include "core/state/round_flow.hpp"
#include "core/team/teams.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::state {
namespace {

namespace gs = game_state;
namespace rs = round_state;
using engine::log::CaptureSink;

// Hands a value of the test to a system as a read-only resource. The address is passed on, so the
// value must live until the system call returns, as the locals of the tests do.
template <class T>
engine::Res<T> res(const T& value) {
  return engine::Res<T>(&value, {}, 0);
}

// A resource held by the test, handed to systems as ResMut.
template <class T>
struct Held {
  T value;
  engine::StoredTick changed = 0;
  // The ResMut points at both fields of this object, so a Held must stay where it is and outlive
  // the call it is passed to.
  engine::ResMut<T> mut() { return engine::ResMut<T>(&value, &changed, nullptr, 0, {0, 1}); }
};

// A fixed clock whose last step was 7,812,500 ns, which is 1/128 of a second. Its length hardly
// matters here, since timers of length zero end with one tick of it.
engine::Time<engine::Fixed> one_step() {
  engine::Time<engine::Fixed> time;
  time.advance_by(engine::Duration::from_nanos(7'812'500));
  return time;
}

GameState live(uint32_t a, uint32_t b) { return GameState{gs::Live{a, b}}; }
GameState finished(team::TeamId t) { return GameState{gs::Finished{t}}; }

// The system writes no score and no state itself; it asks for Finished through `next`, or leaves
// `next` empty. With six rounds a team needs four wins, more than half: 3:2 goes on, 4:2 ends.
TEST(MatchCompletion, SixRounds) {
  struct Case {
    uint32_t a, b;
    std::optional<GameState> next;
  };
  const Case cases[] = {
      {4, 0, finished(team::TeamId::A)},
      {3, 2, std::nullopt},
      {4, 2, finished(team::TeamId::A)},
      {2, 4, finished(team::TeamId::B)},
      {3, 3, std::nullopt},  // level after all rounds: a deciding round follows
      {4, 3, finished(team::TeamId::A)},
      {0, 0, std::nullopt},
  };
  const GameSettings settings = GameSettings::for_mode(GameMode::Competitive);
  for (const Case& c : cases) {
    CaptureSink logs;
    engine::State<GameState> game(live(c.a, c.b));
    engine::NextState<GameState> next;
    handle_match_completion(game, res(settings), next);
    EXPECT_EQ(next.pending(), c.next) << c.a << ":" << c.b;
    if (c.next) {
      EXPECT_TRUE(logs.contains(fmt::format("🏆 MATCH COMPLETED! Team {} wins with score {}-{}",
                                            c.a > c.b ? "A" : "B", c.a, c.b)));
    }
  }
}

// The end of a Winner or Tie display: the scores, and whether a new round begins.
TEST(RoundProgression, EndOfTheResultDisplay) {
  struct Case {
    uint32_t max_rounds;
    // The scores while the result is still on display, before the winner gets his point. At 1:3
    // with Winner B shown, the system asks for Live(1, 4).
    uint32_t a, b;
    RoundState shown;
    std::optional<GameState> scores;  // requested when the display ends
    bool new_round;
    bool deciding;
  };
  const RoundState winner_a{rs::Winner{team::TeamId::A}};
  const RoundState winner_b{rs::Winner{team::TeamId::B}};
  const RoundState tie{rs::Tie{}};
  // Whether the match goes on is judged on the scores after the point was added. At 2:3 of 6 a win
  // for A gives 3:3, which is no majority for either side, so a deciding round starts. At 3:3 a
  // win for B gives 3:4 and no round follows. A tie adds no point, so it requests no game state
  // and a new round begins at the old scores.
  const Case cases[] = {
      {6, 1, 3, winner_b, live(1, 4), false, false},
      {6, 1, 2, winner_b, live(1, 3), true, false},
      {6, 2, 1, winner_a, live(3, 1), true, false},
      {6, 3, 1, winner_a, live(4, 1), false, false},
      {6, 3, 2, winner_a, live(4, 2), false, false},
      {7, 3, 3, winner_a, live(4, 3), false, false},
      {6, 2, 3, winner_a, live(3, 3), true, true},  // level after six: a deciding round
      {6, 3, 3, winner_b, live(3, 4), false, false},
      {6, 0, 0, tie, std::nullopt, true, false},
      {6, 2, 2, tie, std::nullopt, true, false},
      {6, 3, 3, tie, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} at {}:{} of {}", engine::debug_string(c.shown), c.a, c.b, c.max_rounds));
    // A new sink for each case, so that a message of an earlier case cannot satisfy the checks of
    // this one.
    CaptureSink logs;
    GameSettings settings = GameSettings::for_mode(GameMode::Competitive);
    // Replaces the round limit of the mode, so that an odd limit is covered too: with 7 rounds,
    // 4:3 is a plain majority and not the outcome of a deciding round.
    settings.max_rounds = c.max_rounds;
    const auto time = one_step();
    Held<LearnTimer> learn{LearnTimer::of_length(15.0f)};
    Held<WinnerTimer> display{WinnerTimer::of_length(0.0f)};  // ends at its first tick
    engine::State<GameState> game(live(c.a, c.b));
    engine::State<RoundState> round(c.shown);
    engine::NextState<GameState> next_game;
    engine::NextState<RoundState> next_round;
    // The system leaves its results in the two NextStates. Nothing here applies them, so `game`
    // and `round` keep the old scores and the old display for the second call below.
    handle_round_progression(game, round, res(settings), res(time), learn.mut(), display.mut(), next_game, next_round);

    EXPECT_EQ(next_game.pending(), c.scores);
    // A new round begins with Learn. When the match is decided, the round state is left alone and
    // the new scores alone are requested; ending the match is the part of handle_match_completion.
    EXPECT_EQ(next_round.pending(), c.new_round ? std::optional{RoundState{rs::Learn{}}} : std::nullopt);
    EXPECT_EQ(logs.contains("⚖️ Scores level at 3-3 - Playing a deciding round"), c.deciding);
    if (c.shown.is<rs::Tie>()) {
      EXPECT_TRUE(logs.contains("🤝 Tie display ended - Starting new round (no score change)"));
    } else {
      EXPECT_TRUE(logs.contains(c.new_round ? "Starting new round"
                                            : "Match is complete, waiting for game state transition"));
    }

    // The same display a step later: a finished timer reports nothing more.
    engine::NextState<GameState> again_game;
    // Fresh request slots, because the first pair still holds what the first call asked for.
    engine::NextState<RoundState> again_round;
    handle_round_progression(game, round, res(settings), res(time), learn.mut(), display.mut(), again_game,
                             again_round);
    EXPECT_FALSE(again_game.pending());
    EXPECT_FALSE(again_round.pending());
  }
}

// Nine combinations of a match that is not live and a round phase. The timers have length zero, so
// a phase that was handled in spite of the match state would end at once and show up as a request.
TEST(RoundProgression, OnlyWhileLive) {
  const GameSettings settings = GameSettings::for_mode(GameMode::Competitive);
  const auto time = one_step();
  Held<LearnTimer> learn{LearnTimer::of_length(0.0f)};
  Held<WinnerTimer> display{WinnerTimer::of_length(0.0f)};
  for (const GameState& match : {GameState{gs::Ready{}}, GameState{gs::Waiting{}}, finished(team::TeamId::A)}) {
    for (const RoundState& shown : {RoundState{rs::Learn{}}, RoundState{rs::Tie{}}, RoundState{rs::Winner{}}}) {
      engine::State<GameState> game(match);
      engine::State<RoundState> round(shown);
      engine::NextState<GameState> next_game;
      engine::NextState<RoundState> next_round;
      handle_round_progression(game, round, res(settings), res(time), learn.mut(), display.mut(), next_game,
                               next_round);
      EXPECT_FALSE(next_game.pending());
      EXPECT_FALSE(next_round.pending());
    }
  }
  EXPECT_EQ(learn.value.timer.elapsed(), engine::Duration::zero());
}

// Players in a world for the treasure rules: ids 11 and 12 play for A, 21 for B, 30 for nobody.
class Treasure : public ::testing::Test {
 protected:
  // Must stay below 5, the number of definitions the constructor makes; otherwise no item of kind
  // Treasure exists and nobody can hold one.
  static constexpr uint32_t kTreasure = 4;
  static constexpr uint32_t kPotion = 1;

  Treasure() {
    // The lists name the players by string. Each connection below ties such a string to the
    // numeric id that add() spawns a player with, and the holder's team is found by that numeric
    // id.
    teams_ = team::Teams::create_from_env({"a1", "a2"}, {"b1"});
    teams_.update_player_connection("a1", 11, "Ann");
    teams_.update_player_connection("a2", 12, "Bo");
    teams_.update_player_connection("b1", 21, "Cid");
    // Defines the items 0 to 4, of which 4 is the treasure. Item 99, used below, has no
    // definition.
    for (uint32_t id = 0; id < 5; ++id) {
      item::ItemDefinition definition;
      definition.id = id;
      definition.kind = id == kTreasure ? item::ItemKind::Treasure : item::ItemKind::Consumable;
      items_.list.push_back(definition);
    }
  }

  // Spawns a player who carries the given item ids. The order of the calls matters: of several
  // carriers who qualify, the one spawned first is the holder. An id may be added twice, which
  // gives two separate entities.
  engine::Entity add(uint64_t id, std::vector<uint32_t> carried, bool dead = false) {
    common::Inventory inventory;
    for (uint32_t item : carried) inventory.items.push_back({item, 0});  // quantities do not count
    engine::Entity e = world_.spawn(player::Player{id}, inventory);
    if (dead) world_.insert(e, player::Dead{});
    return e;
  }

  // Builds the query anew on each call, so it sees the world as it is at that moment.
  std::optional<TreasureHolder> holder() {
    return find_treasure_holder(TreasureCarriers(world_), items_, teams_);
  }

  engine::World world_;
  team::Teams teams_;
  item::ItemDefinitions items_;
};

// Each of the first three players fails for one reason alone: no team, dead, or an item that is
// not known to be a treasure. An unknown item id must be passed over and not break the search.
TEST_F(Treasure, TheFirstLivingCarrierInATeamHoldsIt) {
  EXPECT_EQ(holder(), std::nullopt);
  add(30, {kTreasure});           // in no team
  add(11, {kPotion, kTreasure}, true);  // dead
  add(12, {99});                  // an item without a definition
  EXPECT_EQ(holder(), std::nullopt);
  // From here on two carriers qualify. Player 21 wins because he was spawned before the second
  // entity of 12, although his id is higher and his team comes second.
  add(21, {kPotion, kTreasure});
  add(12, {kTreasure});
  EXPECT_EQ(holder(), (TreasureHolder{21, team::TeamId::B}));
}

TEST_F(Treasure, WithoutTeamsNobodyHoldsIt) {
  teams_ = {};
  // Alive and with the treasure in hand, this player lacks nothing but a team: an empty Teams
  // finds none for him.
  add(0, {kTreasure});
  EXPECT_EQ(holder(), std::nullopt);
}

TEST_F(Treasure, WhoeverHoldsItWhenTheHoldEndsWinsTheRound) {
  const auto time = one_step();
  // Length zero, so that a single call of the system ends the hold and decides the round.
  Held<HoldTimer> hold{HoldTimer::of_length(0.0f)};
  engine::State<RoundState> round(RoundState{rs::Hold{}});
  const engine::Entity first = add(11, {kTreasure});
  add(21, {});

  // The first holder died; a player of the other team took the treasure up.
  world_.insert(first, player::Dead{});
  // The second entity spawned is player 21. The dead player 11 still has the treasure in his
  // inventory and comes first, so the search must pass over him to reach the new holder.
  world_.get_mut<common::Inventory>(world_.entities()[1])->items.push_back({kTreasure, 1});
  CaptureSink logs;
  engine::NextState<RoundState> next;
  // The holder is looked up when the timer ends. Nobody is remembered from earlier in the phase,
  // so the treasure may change hands up to the last step.
  check_hold_phase_winner(round, res(time), hold.mut(), TreasureCarriers(world_), res(items_), res(teams_), next);
  EXPECT_EQ(next.pending(), RoundState{rs::Winner{team::TeamId::B}});
  EXPECT_TRUE(logs.contains("💎 TREASURE VICTORY! Player 21 (Team B) held the treasure - Team B wins!"));

  // Nobody holds it at the end: a tie.
  world_.get_mut<common::Inventory>(world_.entities()[1])->items.clear();
  // A finished timer reports its end once. Without the reset the next call would decide nothing
  // and the tie would not be seen.
  hold.value.timer.reset();
  engine::NextState<RoundState> tie;
  check_hold_phase_winner(round, res(time), hold.mut(), TreasureCarriers(world_), res(items_), res(teams_), tie);
  EXPECT_EQ(tie.pending(), RoundState{rs::Tie{}});
  EXPECT_TRUE(logs.contains("🤝 TIE! No one held the treasure at end of Hold phase"));

  // Outside the Hold phase it neither ticks nor decides.
  hold.value.timer.reset();
  engine::State<RoundState> hunt(RoundState{rs::Hunt{}});
  engine::NextState<RoundState> none;
  check_hold_phase_winner(hunt, res(time), hold.mut(), TreasureCarriers(world_), res(items_), res(teams_), none);
  EXPECT_FALSE(none.pending());
  // One tick would finish a timer of length zero, so an unfinished one shows that it was not
  // ticked at all.
  EXPECT_FALSE(hold.value.timer.finished());
}

TEST(MatchFlow, ReadyNeedsEveryListedPlayerOrTheMinimum) {
  struct Case {
    std::vector<std::string> a, b;
    GameMode mode;
    std::size_t online;
    bool ready;
  };
  // With players listed, all of them must be there: three and two make five, so four are too few.
  // With empty lists the minimum of the mode counts, which is two in Competitive and one in
  // Practice.
  const Case cases[] = {
      {{"1", "2", "3"}, {"4", "5"}, GameMode::Competitive, 4, false},
      {{"1", "2", "3"}, {"4", "5"}, GameMode::Competitive, 5, true},
      {{}, {}, GameMode::Competitive, 1, false},
      {{}, {}, GameMode::Competitive, 2, true},
      {{}, {}, GameMode::Practice, 1, true},
  };
  for (const Case& c : cases) {
    const GameSettings settings = GameSettings::for_mode(c.mode);
    OnlinePlayers online;
    for (std::size_t i = 0; i < c.online; ++i) online.insert(i + 1, fmt::format("{}@steam", i + 1));
    const team::Teams teams = team::Teams::create_from_env(c.a, c.b);
    engine::NextState<GameState> next;
    check_player_count(res(settings), next, res(online), res(teams));
    EXPECT_EQ(next.pending().has_value(), c.ready) << c.online;
  }
  // Teams whose lists are all empty count as no teams.
  team::Teams empty_lists;
  // There is a team here, but without a single listed player. A check for an empty list of teams
  // would miss this case, and zero listed players would then count as complete.
  empty_lists.teams.push_back(team::Team{{}, team::TeamId::A});
  const GameSettings competitive = GameSettings::for_mode(GameMode::Competitive);
  OnlinePlayers two;
  two.insert(1, "1@steam");
  two.insert(2, "2@steam");
  engine::NextState<GameState> next;
  CaptureSink logs;
  check_player_count(res(competitive), next, res(two), res(empty_lists));
  EXPECT_EQ(next.pending(), GameState{gs::Ready{}});
  EXPECT_TRUE(logs.contains("✅ Minimum players reached (no teams mode) - Moving to Ready phase"));
  // A server that runs several steps in one frame asks (and says so) once.
  check_player_count(res(competitive), next, res(two), res(empty_lists));
  // Three calls in all share one `next`, as when several fixed steps run before the transition is
  // applied. The request pending since the first call is what keeps the later ones silent.
  check_player_count(res(competitive), next, res(two), res(empty_lists));
  EXPECT_EQ(logs.count(engine::log::Level::Info, "✅ Minimum players reached (no teams mode) - Moving to Ready phase"), 1u);
}

TEST(ClientMirroring, TheLastReceivedStateWins) {
  engine::Events<RoundStateEvent> received;
  received.send(RoundStateEvent{rs::Hunt{}});
  received.send(RoundStateEvent{rs::Hold{}});
  // The reading position lives outside the reader; starting at 0 it covers both events sent above.
  uint64_t cursor = 0;
  engine::NextState<RoundState> next;
  CaptureSink logs;
  // Both events are read in one call. The second request replaces the first, so Hunt is logged but
  // is not entered as a state.
  replicate_round_state(engine::EventReader<RoundStateEvent>(received, cursor), next);
  EXPECT_EQ(next.pending(), RoundState{rs::Hold{}});
  EXPECT_EQ(logs.messages(engine::log::Level::Info),
            (std::vector<std::string>{"📡 Client received round state: Hunt", "📡 Client received round state: Hold"}));
}

}  // namespace
}  // namespace mechanics_core::state
