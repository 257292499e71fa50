// The server's lifecycle on a virtual clock: the shutdown countdown after a finished match, the
// wait for the expected players, the countdown while nobody is online, and the state log.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/state/settings.hpp"
#include "core/team/teams.hpp"
#include "engine/log/log.hpp"
#include "server/main/server.hpp"

namespace server {
namespace {

namespace st = mechanics_core::state;
namespace gs = st::game_state;
using engine::log::CaptureSink;
using engine::log::Level;

// An app with the lifecycle systems alone, the match state set by hand, on a manual clock.
class Lifecycle {
 public:
  // The step is the virtual time one update adds, so waits are counted in updates: at 100 ms a
  // step, two minutes are 1200 updates and no real time passes.
  explicit Lifecycle(engine::Duration step = kFrame) {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(step));
    app_.add_plugins(engine::StatesPlugin{});
    app_.insert_state(st::AppState::Splash);
    app_.insert_state(st::ServerState::Loading);
    app_.insert_state(st::GameState{gs::Loading{}});
    app_.insert_resource(ConnectionTimeoutTimer{});
    app_.insert_resource(NoPlayersTimer{});
    app_.insert_resource(st::OnlinePlayers{});
    app_.insert_resource(mechanics_core::team::Teams{});
    app_.insert_resource(st::GameSettings::for_mode(st::GameMode::Competitive));
    add_lifecycle_systems(app_);
  }

  void set(st::GameState state) {
    // The new state is only queued here and takes effect in the update that follows. That update
    // also advances the clock by one step, so each call of set uses up one step of a running
    // countdown.
    app_.world().resource_mut<engine::NextState<st::GameState>>()->set(std::move(state));
    app_.update();
  }
  // Neither online nor offline runs an update, so the lifecycle systems see the new list at the
  // next set or run.
  void online(uint64_t client, std::string email) { world().resource_mut<st::OnlinePlayers>()->insert(client, email); }
  void offline(uint64_t client) { world().resource_mut<st::OnlinePlayers>()->remove_by_client(client); }
  void teams(std::vector<std::string> a, std::vector<std::string> b) {
    world().insert_resource(mechanics_core::team::Teams::create_from_env(std::move(a), std::move(b)));
  }

  // Runs updates until an exit is asked for or `limit` updates ran; how many ran.
  std::size_t run(std::size_t limit) {
    // Counting from 1 makes the result include the update that asked for the exit. An exit in the
    // last allowed update and no exit at all both return the limit, which is why the tests check
    // exit() as well.
    for (std::size_t i = 1; i <= limit; ++i) {
      app_.update();
      if (app_.exit_requested()) return i;
    }
    return limit;
  }
  std::optional<engine::AppExit> exit() const { return app_.exit_requested(); }
  engine::World& world() { return app_.world(); }

 private:
  engine::App app_;
};

// Updates in one virtual second at the default step, so a ten-second countdown takes about 1280 of
// them.
constexpr std::size_t kPerSecond = 128;

TEST(Lifecycle, EndsTenSecondsAfterTheMatchFinishedWithACountdown) {
  CaptureSink logs;
  Lifecycle server;
  server.set(gs::Waiting{});
  server.set(gs::Finished{mechanics_core::team::TeamId::B});
  // The update inside set has already run the systems, so the start line is there before run is
  // called.
  EXPECT_EQ(logs.count(Level::Info, "Game finished! Starting 10-second shutdown timer..."), 1u);
  // Leaving Finished does not stop the countdown once started.
  server.set(gs::Waiting{});
  // The limit is twice the expected time, so a countdown that never ends fails the next assertion
  // instead of looping on.
  const std::size_t ran = server.run(20 * kPerSecond);
  ASSERT_TRUE(server.exit());
  EXPECT_EQ(server.exit()->code, 0);
  // A few updates of slack cover the steps already spent inside the set calls and the rounding of
  // the step.
  EXPECT_NEAR(static_cast<double>(ran), 10.0 * kPerSecond, 3.0);

  const auto lines = logs.messages(Level::Info, "server");
  std::vector<std::string> countdown;
  for (const std::string& line : lines) {
    if (line.starts_with("Server shutting down in")) countdown.push_back(line);
  }
  // Two or three lines for each whole second from 9 down to 0, each naming that second.
  for (int second = 9; second >= 0; --second) {
    // The count is over the whole text, so a line with another second or another wording is not
    // taken for this one.
    const auto n = std::count(countdown.begin(), countdown.end(),
                              "Server shutting down in " + std::to_string(second) + " seconds...");
    EXPECT_GE(n, 2) << second;
    EXPECT_LE(n, 3) << second;
  }
  ASSERT_GE(lines.size(), 2u);
  // The end of the log is checked by position: the line for second 0 must come directly before the
  // completion line, with nothing logged after it.
  EXPECT_EQ(lines[lines.size() - 2], "Server shutting down in 0 seconds...");
  EXPECT_EQ(lines.back(), "Shutdown timer completed. Gracefully shutting down server...");
}

TEST(Lifecycle, FinishingTwiceOrWithAnotherWinnerStartsTheTimerOncePerEntry) {
  CaptureSink logs;
  Lifecycle server;
  server.set(gs::Finished{mechanics_core::team::TeamId::A});  // already Finished at the first look
  server.set(gs::Finished{mechanics_core::team::TeamId::B});  // the winner changes: no new entry
  EXPECT_EQ(logs.count(Level::Info, "Game finished! Starting 10-second shutdown timer..."), 1u);
  // A new winner is still a change of GameState and is logged as one, although it does not count
  // as entering Finished again.
  EXPECT_EQ(logs.count(Level::Info, "GameState changed: Finished(B)"), 1u);
}

TEST(Lifecycle, GivesUpAfterTwoMinutesOfWaitingForTheExpectedPlayers) {
  // The two cases differ in whether team lists exist. With lists, the message counts against the
  // three listed players; without them it names the minimum of two.
  struct Case {
    bool teams;
    std::string message;
  };
  const std::vector<Case> cases = {
      {true, "❌ Connection timeout! Only 1/3 expected players connected after 2 minutes"},
      {false, "❌ Connection timeout! Only 1 players connected after 2 minutes (minimum: 2)"},
  };
  for (const Case& c : cases) {
    CaptureSink logs;
    // Each case gets its own log capture and its own server, so the counts of one start line and
    // one error hold per case.
    Lifecycle server(engine::Duration::from_millis(100));
    if (c.teams) server.teams({"1", "2"}, {"3"});
    // One player is online in both cases, too few for either rule, so the timer keeps running.
    server.online(7, "1@steam");
    server.set(gs::Waiting{});
    // Leaving Waiting pauses the count; it resumes where it was, without a second start line.
    server.run(600);
    // The first 600 updates used 60 of the 120 seconds. Another 60 seconds pass in Ready; if they
    // counted, the exit would come before Waiting is entered again.
    server.set(gs::Ready{});
    server.run(600);
    server.set(gs::Waiting{});
    // The limit of 1000 is below a full count of 1200 updates, so a timer that restarted from zero
    // would not end here and the assertion on exit would fail.
    const std::size_t ran = server.run(1000);
    ASSERT_TRUE(server.exit());
    // Status 1 tells this timeout apart from a finished match, which ends with 0, and from a
    // server left empty, which ends with 2.
    EXPECT_EQ(server.exit()->code, 1);
    // The updates spent in Waiting are added up: 600 before the pause, 1 inside set, and those of
    // the last run, about 599.
    EXPECT_NEAR(static_cast<double>(600 + 1 + ran), 1200.0, 3.0);
    EXPECT_EQ(logs.count(Level::Info, "⏱️  Starting 2-minute connection timeout timer"), 1u);
    EXPECT_EQ(logs.count(Level::Error, c.message), 1u) << c.message;
    EXPECT_EQ(logs.count(Level::Info, "Shutting down server due to connection timeout..."), 1u);
  }
}

TEST(Lifecycle, AllExpectedPlayersOnlineHoldTheWaitingTimerAtZero) {
  CaptureSink logs;
  Lifecycle server(engine::Duration::from_millis(100));
  server.teams({"1"}, {"2"});
  server.online(7, "1@steam");
  server.online(8, "2@steam");
  server.online(9, "3@steam");  // more than expected counts as all
  server.set(gs::Waiting{});
  // 2000 updates are 200 seconds, well past the two minutes after which a running timer would have
  // ended the server.
  server.run(2000);
  EXPECT_FALSE(server.exit());
  // The line is logged again in each update in which everybody is online, hence at least one for
  // each of the 2000 updates.
  EXPECT_GE(logs.count(Level::Info, "✅ All expected players connected (3/2)"), 2000u);
}

TEST(Lifecycle, EndsAfterTwoMinutesWithNobodyOnlineUnlessSomeoneReturns) {
  CaptureSink logs;
  Lifecycle server(engine::Duration::from_millis(100));
  server.online(7, "1@steam");
  server.set(gs::Live{1, 0});
  server.run(100);
  server.offline(7);
  server.run(1000);  // 100 s of the countdown
  EXPECT_FALSE(server.exit());
  // The same email comes back under a new client id, as after a reconnect. Being online at all is
  // what cancels the countdown.
  server.online(8, "1@steam");
  server.run(10);
  EXPECT_EQ(logs.count(Level::Info, "✅ Player reconnected! Cancelling shutdown timer. 1 players online"), 1u);
  server.offline(8);
  // About 1200 updates are expected. Had the earlier 100 seconds been kept, the exit would come
  // after some 200.
  const std::size_t ran = server.run(2000);  // a new, full countdown
  ASSERT_TRUE(server.exit());
  EXPECT_EQ(server.exit()->code, 2);
  EXPECT_NEAR(static_cast<double>(ran), 1200.0, 2.0);
  // One warning for each time the last player left: client 7 and then client 8.
  EXPECT_EQ(logs.count(Level::Warn, "⚠️  All players disconnected! Starting 2-minute shutdown timer..."), 2u);
  EXPECT_EQ(logs.count(Level::Error, "❌ No players reconnected after 2 minutes. Shutting down server..."), 1u);
}

TEST(Lifecycle, FinishingWhileNobodyIsOnlineHandsOverToTheShutdownTimer) {
  CaptureSink logs;
  Lifecycle server(engine::Duration::from_millis(100));
  server.set(gs::Live{0, 0});
  // The empty server is now about ten seconds short of its own timeout, so that timeout and the
  // ten-second shutdown after the match would fall due at nearly the same moment.
  server.run(1100);  // 110 s with nobody online
  server.set(gs::Finished{mechanics_core::team::TeamId::A});
  const std::size_t ran = server.run(500);
  ASSERT_TRUE(server.exit());
  // Status 0 and the missing error line show that the finished match ended the server, not the
  // countdown for an empty one.
  EXPECT_EQ(server.exit()->code, 0);
  EXPECT_NEAR(static_cast<double>(ran), 100.0, 2.0);
  EXPECT_EQ(logs.count(Level::Error, "❌ No players reconnected after 2 minutes. Shutting down server..."), 0u);
}

TEST(Lifecycle, LogsEveryChangeOfTheThreeStates) {
  CaptureSink logs;
  Lifecycle server;
  server.set(gs::Waiting{});
  // Only queued: the update inside the next set applies it together with Live, and the expected
  // list puts the server state's line first.
  server.world().resource_mut<engine::NextState<st::ServerState>>()->set(st::ServerState::Connected);
  server.set(gs::Live{0, 0});
  server.set(gs::Live{1, 0});
  // The whole list is compared, so a missing line, an additional one or a different order fails
  // the test. The step from Live(0, 0) to Live(1, 0) shows that a changed score alone is logged
  // too.
  EXPECT_EQ(logs.messages(Level::Info, "server"),
            (std::vector<std::string>{"GameState changed: Waiting", "⏱️  Starting 2-minute connection timeout timer",
                                      "Server state changed: Connected", "GameState changed: Live(0, 0)",
                                      "GameState changed: Live(1, 0)"}));
}

}  // namespace
}  // namespace server
