/*
 * Pins down the plain data that the match flow rests on: mode settings, state values, transition
 * tables and the pairing of connections with players. The states are checked for their variant
 * index, equality and log text, since each can carry data of its own. Game and round state
 * together then decide which clock phase is shown, if there is one. The tests need no world and
 * share nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/state/settings.hpp"
#include "engine/fmt/debug.hpp"

namespace mechanics_core::state {
namespace {

TEST(GameSettings, PhaseLengthsFollowTheMode) {
  const GameSettings competitive = GameSettings::for_mode(GameMode::Competitive);
  EXPECT_EQ(competitive, (GameSettings{.min_players = 2,
                                       .respawn_delay = 5.0f,
                                       .ready_duration = 15.0f,
                                       .learn_duration = 15.0f,
                                       .hunt_duration = 120.0f,
                                       .hold_duration = 40.0f,
                                       .winner_duration = 7.0f,
                                       .finished_duration = 20.0f,
                                       .network_update_interval = 0.1f,
                                       .max_rounds = 6}));
  const GameSettings practice = GameSettings::for_mode(GameMode::Practice);
  // One player is enough here, and the phases have no length except the hunt of 3000 seconds. The
  // network interval is the same in both modes.
  EXPECT_EQ(practice, (GameSettings{.min_players = 1,
                                    .respawn_delay = 0.0f,
                                    .ready_duration = 0.0f,
                                    .learn_duration = 0.0f,
                                    .hunt_duration = 3000.0f,
                                    .hold_duration = 0.0f,
                                    .winner_duration = 0.0f,
                                    .finished_duration = 0.0f,
                                    .network_update_interval = 0.1f,
                                    .max_rounds = 999}));
  EXPECT_NE(competitive, practice);
}

TEST(States, WireIndexesFollowDeclarationOrder) {
  // Indexes count from 0 and ignore the data inside: Live is 3 whatever its two numbers are.
  // Inserting or moving a variant would shift the ones behind it and fail here.
  EXPECT_EQ((GameState{game_state::Live{2, 1}}.index()), 3u);
  EXPECT_EQ(GameState{game_state::Finished{TeamId::B}}.index(), 4u);
  EXPECT_EQ(RoundState{round_state::Winner{TeamId::A}}.index(), 5u);
  EXPECT_EQ(RoundState{round_state::Pause{}}.index(), 7u);
  EXPECT_EQ(engine::reflect::enum_description<ServerState>().index_of(ServerState::Connected), 3u);
  EXPECT_EQ(engine::reflect::enum_description<AppState>().index_of(AppState::Disconnected), 6u);
  EXPECT_EQ(engine::reflect::enum_description<TimerPhase>().index_of(TimerPhase::Finished), 5u);
  // The initial values are the first variants.
  EXPECT_TRUE(GameState{}.is<game_state::Loading>());
  EXPECT_TRUE(RoundState{}.is<round_state::Waiting>());
}

TEST(States, StatesWithDataCompareTheirData) {
  EXPECT_EQ((GameState{game_state::Live{1, 0}}), (GameState{game_state::Live{1, 0}}));
  EXPECT_NE((GameState{game_state::Live{1, 0}}), (GameState{game_state::Live{2, 0}}));
  // Sharing a variant is not enough to be equal, so a win for the other team counts as a different
  // state.
  EXPECT_NE(RoundState{round_state::Winner{TeamId::A}}, RoundState{round_state::Winner{TeamId::B}});
}

TEST(States, LogsShowTheVariantWithItsData) {
  // A variant with data prints its values in brackets, one without data prints its bare name.
  EXPECT_EQ(engine::debug_string(GameState{game_state::Live{1, 0}}), "Live(1, 0)");
  EXPECT_EQ(engine::debug_string(GameState{game_state::Finished{TeamId::A}}), "Finished(A)");
  EXPECT_EQ(engine::debug_string(GameState{game_state::Waiting{}}), "Waiting");
  EXPECT_EQ(engine::debug_string(RoundState{round_state::Winner{TeamId::B}}), "Winner(B)");
  EXPECT_EQ(engine::debug_string(RoundState{round_state::Hunt{}}), "Hunt");
}

TEST(States, TheRoundClockFollowsTheStates) {
  using game_state::Live;
  struct Case {
    GameState game;
    RoundState round;
    std::optional<TimerPhase> phase;
  };
  // The game state is looked at first, and the round state matters only while it is Live. So
  // Waiting with a Hunt round has no clock, and Finished with a Tie round shows the Finished
  // clock.
  const std::vector<Case> cases = {
      {game_state::Loading{}, round_state::Waiting{}, std::nullopt},
      {game_state::Waiting{}, round_state::Hunt{}, std::nullopt},
      {game_state::Ready{}, round_state::Winner{TeamId::B}, TimerPhase::Ready},
      {Live{}, round_state::Waiting{}, std::nullopt},
      {Live{}, round_state::Learn{}, TimerPhase::Learn},
      {Live{1, 2}, round_state::Hunt{}, TimerPhase::Hunt},
      {Live{}, round_state::Hold{}, TimerPhase::Hold},
      {Live{}, round_state::Tie{}, std::nullopt},  // the tie display sends no clock
      {Live{}, round_state::Winner{TeamId::A}, TimerPhase::Winner},
      {Live{}, round_state::Timeout{}, std::nullopt},
      {Live{}, round_state::Pause{}, std::nullopt},
      {game_state::Finished{TeamId::A}, round_state::Tie{}, TimerPhase::Finished},
  };
  for (const auto& c : cases) {
    // The two variant names tell which row failed, as the loop shares one line.
    EXPECT_EQ(clock_phase(c.game, c.round), c.phase) << c.game.variant_name() << " " << c.round.variant_name();
  }
}

TEST(States, TrackersMoveOnFromTheirSourceValues) {
  // The length is checked first, with ASSERT, because the lines below read fixed indexes up to 2.
  ASSERT_EQ(std::size(kAppStateTransitions), 3u);
  EXPECT_EQ(kAppStateTransitions[0].from, AppState::Splash);
  EXPECT_EQ(kAppStateTransitions[2].to, AppState::Menu);
  ASSERT_EQ(std::size(kServerStateTransitions), 1u);
  EXPECT_EQ(kServerStateTransitions[0].to, ServerState::Migrating);
}

// Lookups work from both sides, so an insert has to drop any older pair that holds either the
// client or the email.
TEST(OnlinePlayers, EachSideOccursInOnePairAtMost) {
  OnlinePlayers online;
  online.insert(5, "1@steam");
  online.insert(6, "2@steam");
  EXPECT_EQ(online.size(), 2u);
  EXPECT_EQ(*online.email_of(5), "1@steam");
  EXPECT_EQ(online.client_of("2@steam"), 6u);

  // Client 5 loses its pair because the email moves to client 7; the size stays 2.
  online.insert(7, "1@steam");  // the same player again, on a new connection
  EXPECT_EQ(online.size(), 2u);
  EXPECT_EQ(online.email_of(5), nullptr);
  EXPECT_EQ(online.client_of("1@steam"), 7u);

  // This time the client side collides: 6 gives up "2@steam" for "3@steam", and the old email must
  // no longer lead to a client.
  online.insert(6, "3@steam");  // a reused client id
  EXPECT_EQ(online.size(), 2u);
  EXPECT_EQ(online.client_of("2@steam"), std::nullopt);

  // Each removal takes out the whole pair, from either side. Client 99 was not inserted, and
  // removing it changes nothing.
  online.remove_by_client(7);
  online.remove_by_email("3@steam");
  online.remove_by_client(99);
  EXPECT_TRUE(online.empty());
}

}  // namespace
}  // namespace mechanics_core::state
