// GameStatePlugin in an app: the settings and timers per mode, the mode switch, the entered-state
// conditions, the registrations, the new-client announcement, the broadcast and the respawns.

#include "core/state/plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/buff/events.hpp"
#include "core/collisions/collider.hpp"
#include "core/common/combat.hpp"
#include "core/common/inventory.hpp"
#include "core/common/pool.hpp"
#include "core/item/definition.hpp"
#include "core/map/map.hpp"
#include "core/monster/components.hpp"
#include "core/monster/definition.hpp"
#include "core/monster/events.hpp"
#include "core/network/conditions.hpp"
#include "core/network/recorder.hpp"
#include "core/network/registration.hpp"
#include "core/player/components.hpp"
#include "core/spell/events.hpp"
#include "core/state/broadcast.hpp"
#include "core/state/events.hpp"
#include "core/state/resources.hpp"
#include "core/team/events.hpp"
#include "core/team/teams.hpp"
#include "engine/log/log.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::state {
namespace {

namespace gs = game_state;
namespace rs = round_state;
using engine::log::CaptureSink;
using engine::log::Level;

// 1/128 of a second. The frame counts in the tests below are built on it: 128 frames make one
// second.
constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);

// What the other feature plugins register that the match table uses.
struct NeighbourEvents {
  void build(engine::App& app) const {
    // This has to be a server event, not a plain one. As the first to be registered it also takes
    // the first place in the protocol, which RegistersItsEventsInOrder checks.
    network::add_server_event<team::TeamRemovePlayer>(app);
    app.add_event<buff::CleanupBuffsEvent>();
    app.add_event<buff::SpawnBuffEvent>();
    app.add_event<monster::SpawnMonsterEvent>();
  }
};

// An app with the match plugin alone, on a manual clock of one fixed step per frame.
class MatchApp {
 public:
  // A given mode is in place before the plugins are added, so that it counts as the mode at
  // start-up and not as a later switch. Without one, the app comes up in Competitive.
  explicit MatchApp(std::optional<GameMode> mode = std::nullopt) {
    app_.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
    if (mode) app_.insert_resource(*mode);
    // The order is part of the setup: the states plugin provides what the match states need, and
    // the neighbours' events are registered before those of the match plugin. The recorder keeps
    // what is sent, for sent() to read.
    app_.add_plugins(engine::StatesPlugin{}, NeighbourEvents{}, GameStatePlugin{}, network::RecordSentEventsPlugin{});
  }
  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }
  template <class S>
  void request(S value) {
    // This is a request alone. The state changes during a following update(), so a test has to run
    // a frame before it looks at the result.
    world().resource_mut<engine::NextState<S>>()->set(std::move(value));
  }
  // The texts of the events recorded since the last clear, in the order of sending. Tests clear
  // the record first when earlier announcements would get in the way.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& e : world().resource<network::SentEvents>().entries) out.push_back(e.text);
    return out;
  }

 private:
  engine::App app_;
};

// Phase lengths in seconds; `hunt` is the one kept in RoundTimer.
struct Lengths {
  float ready, learn, hunt, hold, winner, finished;
};

void expect_timers(engine::World& world, const Lengths& l) {
  auto check = [](const auto& timer, float seconds) {
    EXPECT_EQ(timer.phase_length, seconds);
    // The expected length goes through the same conversion from f32. A value such as 0.1f is not
    // exactly a tenth of a second, and an expected length written in nanoseconds could be off by a
    // few.
    EXPECT_EQ(timer.timer.duration(), *engine::Duration::try_from_secs_f32(seconds));
    EXPECT_EQ(timer.timer.mode(), engine::TimerMode::Once);
  };
  check(world.resource<ReadyTimer>(), l.ready);
  check(world.resource<LearnTimer>(), l.learn);
  check(world.resource<RoundTimer>(), l.hunt);
  check(world.resource<HoldTimer>(), l.hold);
  check(world.resource<WinnerTimer>(), l.winner);
  check(world.resource<FinishedTimer>(), l.finished);
  const engine::Timer& network = world.resource<NetworkUpdateTimer>().timer;
  // The phase timers run out once, but this one repeats, since it sets the pace of the updates for
  // as long as the match runs.
  EXPECT_EQ(network.mode(), engine::TimerMode::Repeating);
  EXPECT_EQ(network.duration(), *engine::Duration::try_from_secs_f32(0.1f));
}

TEST(GameStatePlugin, TimersFollowTheModeAtStartUp) {
  struct Case {
    std::optional<GameMode> mode;
    std::string name;
    Lengths lengths;
  };
  const Case cases[] = {
      {std::nullopt, "Competitive", {15, 15, 120, 40, 7, 20}},
      {GameMode::Practice, "Practice", {0, 0, 3000, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CaptureSink logs;
    MatchApp match(c.mode);
    match.app().update(2);
    const GameMode mode = match.world().resource<GameMode>();
    EXPECT_EQ(match.world().resource<GameSettings>(), GameSettings::for_mode(mode));
    expect_timers(match.world(), c.lengths);
    EXPECT_EQ(logs.count(Level::Info, "Initialized game timers for " + c.name + " mode"), 1u);
    // At start-up the mode is new to the system that watches for a switch. It must not take this
    // for a change and build the timers a second time.
    EXPECT_FALSE(logs.contains("Updated game timers for " + c.name + " mode"));
  }
}

TEST(GameStatePlugin, SwitchingToPracticeReplacesEveryTimer) {
  CaptureSink logs;
  MatchApp match;
  match.app().update(2);
  // Puts 30 seconds on the clock, so that a timer that was replaced, with nothing elapsed, can be
  // told from one that merely got a new length.
  match.world().resource_mut<RoundTimer>()->timer.tick(engine::Duration::from_secs(30));  // a running hunt

  match.world().insert_resource(GameMode::Practice);
  match.app().update();
  const GameSettings& settings = match.world().resource<GameSettings>();
  EXPECT_EQ(settings.max_rounds, 999u);
  EXPECT_EQ(settings.min_players, 1u);
  expect_timers(match.world(), {0, 0, 3000, 0, 0, 0});
  EXPECT_EQ(match.world().resource<RoundTimer>().timer.elapsed(), engine::Duration::zero());
  EXPECT_EQ(logs.count(Level::Info, "Updated game timers for Practice mode"), 1u);

  // The same mode again changes nothing and logs nothing.
  match.world().resource_mut<RoundTimer>()->timer.tick(engine::Duration::from_secs(30));
  // The resource is inserted again with an equal value, so the reaction must depend on the value
  // and not on the insertion. A needless rebuild would throw away the 30 seconds just ticked.
  match.world().insert_resource(GameMode::Practice);
  match.app().update();
  EXPECT_EQ(logs.count(Level::Info, "Updated game timers for Practice mode"), 1u);
  EXPECT_EQ(match.world().resource<RoundTimer>().timer.elapsed(), engine::Duration::from_secs(30));
}

// Each registration remembers the value it saw last; while the authority condition is false it is
// not asked and remembers nothing.
TEST(EnteredConditions, RememberPerRegistrationOnlyWhileAuthoritative) {
  struct Runs {
    int first = 0, second = 0;
  };
  engine::App app;
  app.insert_resource(engine::TimeUpdateStrategy::manual(kStep));
  app.insert_resource(Runs{});
  app.insert_resource(network::NetworkStatus{});
  app.add_plugins(engine::StatesPlugin{});
  app.insert_state(GameState{gs::Loading{}});
  // The same condition is registered twice, in schedules that run at different rates, and each
  // registration needs a memory of its own. With a shared one, the system asked first would use up
  // the entry and the other would miss it. The authority check stands before the entered check, so
  // that the latter is not asked while the former fails.
  app.add_systems(engine::FixedUpdate,
                  engine::system([](engine::ResMut<Runs> runs) { ++runs->first; })
                      .run_if(network::has_authority)
                      .run_if(plugin::entered_live_state));
  app.add_systems(engine::Update, engine::system([](engine::ResMut<Runs> runs) { ++runs->second; })
                                      .run_if(network::has_authority)
                                      .run_if(plugin::entered_live_state));

  struct Step {
    GameState state;
    network::ClientStatus client;
    // A running total, not the runs of this step: 1 stays 1 as long as no further entry into Live
    // is seen.
    int runs;  // of each registration, so far
  };
  // The Finished state passes while the app is a connected client, so both memories still say Live
  // when authority comes back at Live(2, 2), and no entry is counted. Waiting is then seen with
  // authority, which makes the last Live a new entry.
  const Step steps[] = {
      {GameState{gs::Loading{}}, network::ClientStatus::Disconnected, 0},
      {GameState{gs::Live{0, 0}}, network::ClientStatus::Disconnected, 1},
      {GameState{gs::Live{1, 0}}, network::ClientStatus::Disconnected, 1},  // new scores are no new entry
      {GameState{gs::Finished{}}, network::ClientStatus::Connected, 1},     // not asked: remembers Live
      {GameState{gs::Live{0, 0}}, network::ClientStatus::Connected, 1},
      {GameState{gs::Live{2, 2}}, network::ClientStatus::Disconnected, 1},  // still remembers Live
      {GameState{gs::Waiting{}}, network::ClientStatus::Disconnected, 1},
      {GameState{gs::Live{0, 0}}, network::ClientStatus::Disconnected, 2},
  };
  for (const Step& step : steps) {
    app.world().resource_mut<network::NetworkStatus>()->client = step.client;
    app.world().resource_mut<engine::NextState<GameState>>()->set(step.state);
    // Several frames per step, because the first frame of an app runs no fixed step. The extra
    // frames also show that staying in Live does not run the systems again.
    app.update(3);
    const Runs& runs = app.world().resource<Runs>();
    EXPECT_EQ(runs.first, step.runs) << engine::debug_string(step.state);
    EXPECT_EQ(runs.second, step.runs) << engine::debug_string(step.state);
  }
}

TEST(GameStatePlugin, RegistersItsEventsInOrder) {
  MatchApp match;
  const auto& protocol = match.world().resource<network::Protocol>();
  std::vector<std::string_view> names;
  for (const auto& slot : protocol.server_events) names.push_back(slot.entry.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"TeamRemovePlayer", "PlayerKillEvent", "MonsterKillEvent",
                                                  "RespawnTimerUpdate", "GameStateEvent", "RoundStateEvent",
                                                  "RoundTimeUpdate"}));
  const auto& events = match.world().resource<engine::EventRegistry>();
  const auto cleanup = events.position<spell::CleanupPlayerEffectsEvent>();
  const auto game = events.position<GameStateEvent>();
  const auto round = events.position<RoundStateEvent>();
  const auto kill = events.position<common::KillEvent>();
  // An event that was not registered has no position, and the comparisons below would then read
  // empty optionals.
  ASSERT_TRUE(cleanup && game && round && kill);
  EXPECT_LT(*cleanup, *game);
  EXPECT_LT(*game, *round);
  EXPECT_LT(*round, *kill);
}

TEST(GameStatePlugin, TellsANewClientTheCurrentStates) {
  CaptureSink logs;
  MatchApp match;
  match.request(GameState{gs::Live{1, 2}});
  match.request(RoundState{rs::Hunt{}});
  // Both states are entered before the client connects, so he has missed their announcements and
  // depends on being told directly.
  match.app().update(2);
  match.world().resource_mut<network::SentEvents>()->clear();

  match.world().trigger(network::ClientConnected{42});
  match.app().update();
  const auto& entries = match.world().resource<network::SentEvents>().entries;
  std::vector<std::string> to_42;
  for (const auto& e : entries) {
    // Keeps what was addressed to player 42 alone. Events sent to others in the same frame, such
    // as a phase clock, do not belong to the greeting.
    if (e.mode == network::SendMode::direct(42)) to_42.push_back(e.text);
  }
  EXPECT_EQ(to_42, (std::vector<std::string>{"GameStateEvent(Live(1, 2))", "RoundStateEvent(Hunt)"}));
  EXPECT_TRUE(logs.contains("Sending current game state to newly connected player 42"));
}

TEST(Broadcast, AnnouncesChangesButNothingWhileWaiting) {
  MatchApp match;
  match.app().update(2);  // the first frame has no fixed step
  // The first run announces both states, to nobody in particular.
  EXPECT_EQ(match.sent(), (std::vector<std::string>{"GameStateEvent(Loading)", "RoundStateEvent(Waiting)"}));

  match.request(GameState{gs::Waiting{}});
  // 40 frames are about 0.31 seconds, enough for three clock intervals of 0.1 seconds. The count
  // stays at the two announcements from before, so neither the change to Waiting nor a clock was
  // sent.
  match.app().update(40);
  EXPECT_EQ(match.sent().size(), 2u);

  // Ready: the change, then the countdown about ten times a second.
  match.request(GameState{gs::Ready{}});
  // 26 frames are about 0.2 seconds, time for two clock updates. With the two announcements from
  // the start and the change to Ready that makes five.
  match.app().update(26);
  const auto sent = match.sent();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[2], "GameStateEvent(Ready)");
  const auto clocks = match.world().resource<network::SentEvents>().events_of<RoundTimeUpdate>();
  ASSERT_EQ(clocks.size(), 2u);
  EXPECT_EQ(clocks[0].phase, TimerPhase::Ready);
  EXPECT_EQ(clocks[0].total_time, 15.0f);
  // The first clock must show more time left than the second, since the countdown runs towards
  // zero.
  EXPECT_GT(clocks[0].time_remaining, clocks[1].time_remaining);

  // The tie display sends no clock.
  match.request(GameState{gs::Live{0, 0}});
  match.app().update(2);  // entering Live starts a round with Learn
  match.request(RoundState{rs::Tie{}});
  match.app().update();
  // Drops the announcements and any clock of the Learn phase before it, so that what is found
  // afterwards was sent during the tie display.
  match.world().resource_mut<network::SentEvents>()->clear();
  // About 0.23 seconds, so at least two clock updates would have been due.
  match.app().update(30);
  EXPECT_TRUE(match.world().resource<network::SentEvents>().events_of<RoundTimeUpdate>().empty());
}

// The plugin's own round reset as a round begins, members in their order: the new round's number
// scales the monsters placed for it, every player (dead ones too) goes to a spawn of his team with
// full pools and the living collider.
TEST(GameStatePlugin, ARoundStartResetsTheWorldInItsOrder) {
  MatchApp match;
  engine::World& world = match.world();
  team::Teams teams = team::Teams::create_from_env({"1"}, {"2"});
  teams.update_player_connection("1", 11, "Ann");
  teams.update_player_connection("2", 22, "Bo");
  world.insert_resource(std::move(teams));
  // The start of a round raises this counter by one, and that must happen before the monsters are
  // scaled.
  world.insert_resource(RoundCounter{1});  // the round that starts is the second
  world.insert_resource(item::ItemDefinitions{});
  world.insert_resource(monster::NextMonsterId{});
  monster::MonsterDefinitions monsters;
  monsters.list.resize(1);
  monsters.list[0].name = "Goblin";
  monsters.list[0].health = {100, 0, 100, 0};
  world.insert_resource(std::move(monsters));
  map::Map grass;
  grass.name = "bo_grass.tmx";
  grass.monsters = {{0, {1, 1}}};
  // One point for each team, 0 for team A and 1 for team B, which makes the random choice
  // predictable.
  grass.spawns = {{0, {100, 200}}, {1, {-300, 400}}};
  world.spawn(std::move(grass));
  // The pools start at 10 of 100, so that a refill can be seen.
  const common::Pool low{10, 3, 100, 250};
  // Neither player is given a collider here, so the one found at the end was added by the reset.
  const engine::Entity ann = world.spawn(player::Player{11}, player::PlayerState::Idle, common::Health{low},
                                         common::Mana{low}, common::Stamina{low}, engine::Transform::from_xyz(1, 2, 3));
  const engine::Entity bo = world.spawn(player::Player{22}, player::PlayerState::Idle, common::Health{low},
                                        common::Mana{low}, common::Stamina{low}, engine::Transform::from_xyz(1, 2, 3),
                                        player::Dead{});

  match.app().update(2);
  match.request(GameState{gs::Live{0, 0}});
  match.app().update(2);  // entering Live starts a round with Learn
  ASSERT_EQ(world.resource<engine::State<RoundState>>().get(), RoundState{rs::Learn{}});

  EXPECT_EQ(world.resource<RoundCounter>().value, 2u);
  const auto& spawns = world.resource<engine::Events<monster::SpawnMonsterEvent>>();
  // Exactly one request: the map has a single monster point and the reset ran once, although two
  // frames were updated.
  ASSERT_EQ(spawns.end_id() - spawns.first_id(), 1u);
  // The factor of round 2 is 1.15, and 100 × 1.15 = 115. Had the counter been raised after the
  // monsters were placed, this would be 100.
  EXPECT_EQ(spawns.at(spawns.first_id()).definition.health.max, 115u);  // scaled for round 2
  // The spawn sets x and y; the 3 is the z that the player had before.
  EXPECT_EQ(world.get<engine::Transform>(ann)->translation, (engine::Vec3{100, 200, 3}));
  EXPECT_EQ(world.get<engine::Transform>(bo)->translation, (engine::Vec3{-300, 400, 3}));
  for (engine::Entity p : {ann, bo}) {
    EXPECT_EQ(world.get<common::Health>(p)->current, 100u);
    EXPECT_EQ(world.get<common::Stamina>(p)->current, 100u);
    ASSERT_NE(world.get<collisions::Collider>(p), nullptr);
    EXPECT_EQ(world.get<collisions::Collider>(p)->layer, collisions::layers::kPlayer);
  }
}

// A client connected to a server runs no match logic: it takes the states it receives.
TEST(GameStatePlugin, AConnectedClientOnlyMirrors) {
  MatchApp match;
  // As a connected client the app has no authority over the match, which turns off the systems
  // that tick timers, decide rounds and send events.
  match.world().insert_resource(network::NetworkStatus{network::ClientStatus::Connected, false});
  match.app().update(2);
  // Written into the local event queue, where it takes the place of a message received from the
  // server.
  match.world().send_event(GameStateEvent{gs::Ready{}});
  match.app().update(2);
  EXPECT_EQ(match.world().resource<engine::State<GameState>>().get(), GameState{gs::Ready{}});

  // The 15 seconds of the Ready countdown and ten frames more. With authority the match would have
  // left Ready by now.
  match.app().update(15 * 128 + 10);  // the countdown is the server's: nothing ticks here
  EXPECT_EQ(match.world().resource<engine::State<GameState>>().get(), GameState{gs::Ready{}});
  EXPECT_EQ(match.world().resource<ReadyTimer>().timer.elapsed(), engine::Duration::zero());
  EXPECT_TRUE(match.sent().empty());

  match.world().send_event(GameStateEvent{gs::Live{2, 1}});
  match.world().send_event(RoundStateEvent{rs::Hunt{}});
  // Hunt and Hold arrive in the same frame, and the client ends up in the later one.
  match.world().send_event(RoundStateEvent{rs::Hold{}});
  match.app().update(3);
  EXPECT_EQ(match.world().resource<engine::State<GameState>>().get(), (GameState{gs::Live{2, 1}}));
  EXPECT_EQ(match.world().resource<engine::State<RoundState>>().get(), RoundState{rs::Hold{}});
  EXPECT_TRUE(match.sent().empty());
}

TEST(Respawn, APlayerComesBackAfterTheDelayAndHearsTheCountdown) {
  CaptureSink logs;
  MatchApp match;
  match.request(GameState{gs::Live{0, 0}});
  match.app().update();
  engine::World& world = match.world();

  common::Health health;
  health.current = 0;
  health.max = 100;
  // Two units of one item and a balance of 30. The respawn empties the items and keeps the
  // balance.
  common::Inventory inventory{{{1, 2}}, 30};
  const engine::Entity dead =
      world.spawn(player::Player{7}, player::PlayerState::Paralized, health, common::Mana{}, common::Stamina{},
                  engine::Transform::from_xyz(5.0f, 6.0f, 3.0f), inventory, player::Dead{},
                  player::RespawnTimer{engine::Timer(engine::Duration::from_secs(5), engine::TimerMode::Once)});
  // A second player who is alive. He has no respawn timer, so no countdown may be sent to him.
  world.spawn(player::Player{8});
  world.resource_mut<network::SentEvents>()->clear();

  // 5 seconds are 640 steps of 1/128 second. After 639 the player must still be dead, and the next
  // frame brings him back, so an error of a single step in the timer is noticed.
  match.app().update(639);
  EXPECT_TRUE(world.has<player::Dead>(dead));
  match.app().update();
  EXPECT_FALSE(world.has<player::Dead>(dead));
  EXPECT_FALSE(world.has<player::RespawnTimer>(dead));
  EXPECT_EQ(*world.get<player::PlayerState>(dead), player::PlayerState::Idle);
  EXPECT_EQ(world.get<common::Health>(dead)->current, 100u);
  EXPECT_TRUE(world.get<common::Inventory>(dead)->items.empty());
  EXPECT_EQ(world.get<common::Inventory>(dead)->balance, 30u);
  EXPECT_EQ(world.get<engine::Transform>(dead)->translation.x, 5.0f);  // no team: stays where it fell
  EXPECT_EQ(world.get<collisions::Collider>(dead)->layer, 0x01u);
  EXPECT_TRUE(logs.contains("Respawning player 7 after 5 seconds"));
  EXPECT_TRUE(logs.contains("Player 7 respawned"));

  const auto countdowns = world.resource<network::SentEvents>().copies_of<RespawnTimerUpdate>();
  // One update every 0.1 seconds over 5 seconds makes 50. The interval is 12.8 steps and not a
  // whole number, so the count may be off by one at the ends.
  EXPECT_NEAR(static_cast<double>(countdowns.size()), 50.0, 1.0);
  for (const auto& c : countdowns) EXPECT_EQ(c.mode, network::SendMode::direct(7));
  // The two checks below read the first and the last entry, which must not be done on an empty
  // list.
  ASSERT_FALSE(countdowns.empty());
  // The first update comes within 0.2 seconds of the start and the last within 0.2 seconds of the
  // end, so the countdown covers the whole delay.
  EXPECT_GT(countdowns.front().event.seconds_left, 4.8f);
  EXPECT_LT(countdowns.back().event.seconds_left, 0.2f);
}

}  // namespace
}  // namespace mechanics_core::state
