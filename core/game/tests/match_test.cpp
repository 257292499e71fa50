// Whole matches, headless, on a manual clock of one fixed step per frame: the server's flow from
// loading to a finished match and back to Waiting, with scripted players, checked through what was
// sent to the clients (the recorder) and the match's log lines.
//
// Walking and picking items up belong to the player and item features; the scripted players hand
// the treasure into an inventory as the pickup does, and drop it by the round reset.

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/collisions/collider.hpp"
#include "core/common/character.hpp"
#include "core/common/inventory.hpp"
#include "core/game/tests/game_test_support.hpp"
#include "core/item/events.hpp"
#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/network/recorder.hpp"
#include "core/player/bundle.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/state/app_state.hpp"
#include "core/state/events.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/state/settings.hpp"
#include "core/state/timers.hpp"
#include "core/team/events.hpp"
#include "core/team/teams.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/time/duration.hpp"
#include "engine/time/timer.hpp"
#include "models/player.hpp"

namespace mechanics_core {
namespace {

using engine::log::Level;
using state::GameMode;
using state::GameState;
using state::RoundState;
using state::RoundTimeUpdate;
using state::ServerState;
using state::TimerPhase;
namespace gs = state::game_state;
namespace rs = state::round_state;

GameState live(uint32_t a, uint32_t b) { return GameState{gs::Live{a, b}}; }

constexpr uint32_t kSunstone = 4;  // the shipped treasure
constexpr double kStepSecs = 1.0 / 128.0;

struct Scripted {
  uint64_t client;
  std::string steam_id;
  std::string name;
  team::TeamId team;
};

const std::vector<Scripted> kPlayers = {
    {11, "1001", "Ann", team::TeamId::A},
    {12, "1002", "Bo", team::TeamId::A},
    {21, "2001", "Cid", team::TeamId::B},
    {22, "2002", "Dee", team::TeamId::B},
};

// A server running the match of the shipped game.
class Server {
 public:
  explicit Server(GameMode mode = GameMode::Competitive) {
    testing::add_engine_plugins(app_);
    app_.insert_resource(mode);
    app_.insert_resource(network::NetworkStatus{network::ClientStatus::Disconnected, true});
    app_.add_plugins(testing::shipped_game(), network::RecordSentEventsPlugin{});
  }

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }
  const GameState& game() { return world().resource<engine::State<GameState>>().get(); }
  const RoundState& round() { return world().resource<engine::State<RoundState>>().get(); }

  // Frames until `done` holds (checked before each frame); fails the test past `limit`.
  int run_until(const std::function<bool()>& done, int limit, std::string_view what) {
    int frames = 0;
    while (!done()) {
      if (frames == limit) {
        ADD_FAILURE() << "still waiting for " << what << " after " << limit << " frames; match "
                      << engine::debug_string(game()) << ", round " << engine::debug_string(round());
        return frames;
      }
      app_.update();
      ++frames;
    }
    return frames;
  }
  void run(int frames) { app_.update(static_cast<std::size_t>(frames)); }
  int run_for_seconds(double seconds) {
    const int frames = static_cast<int>(std::lround(seconds / kStepSecs));
    run(frames);
    return frames;
  }

  // Start-up: content and maps loaded, the match Waiting.
  void start() {
    run_until([&] { return game() == GameState{gs::Waiting{}}; }, 100, "Waiting");
  }

  // The server's rosters, as it builds them from TEAM_A and TEAM_B, with every member connected.
  void configure_teams(const std::vector<Scripted>& players) {
    std::vector<std::string> a, b;
    for (const auto& p : players) (p.team == team::TeamId::A ? a : b).push_back(p.steam_id);
    team::Teams teams = team::Teams::create_from_env(a, b);
    for (const auto& p : players) teams.update_player_connection(p.steam_id, p.client, p.name);
    world().insert_resource(teams);
  }

  // What the store does when a player joins: a seasoned character from its record, and the
  // player counted online.
  void join(const Scripted& p) {
    auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
    record.level = 5;
    record.xp = 300;
    record.team = std::string(team::letter(p.team));
    const std::string email = p.steam_id + "@steam";
    world().spawn(player::PlayerBundle::create(p.client, email, p.name, record), map::MapMarker{"bo_grass.tmx"});
    world().resource_mut<state::OnlinePlayers>()->insert(p.client, email);
  }

  std::optional<engine::Entity> player(uint64_t client) {
    for (engine::Entity e : world().entities()) {
      const auto* p = world().get<player::Player>(e);
      if (p && p->value == client) return e;
    }
    return std::nullopt;
  }

  // The scripted player picks the treasure up.
  void give_treasure(uint64_t client) {
    auto entity = player(client);
    ASSERT_TRUE(entity);
    world().get_mut<common::Inventory>(*entity)->items.push_back({kSunstone, 1});
  }

  // One Hunt: the scripted holder (or nobody) takes the treasure two seconds in, the Hold phase
  // runs out, and the display ends.
  void play_round(std::optional<uint64_t> holder) {
    run_until([&] { return round().is<rs::Hunt>(); }, 20 * 128, "Hunt");
    if (!holder) {
      run_until([&] { return round().is<rs::Tie>(); }, 121 * 128, "Tie");
    } else {
      run(2 * 128);
      give_treasure(*holder);
      run_until([&] { return round().is<rs::Winner>(); }, 42 * 128, "Winner");
    }
    // The display ends with a new round, or, when the scores decide the match, with Finished.
    run_until([&] { return (!round().is<rs::Winner>() && !round().is<rs::Tie>()) || game().is<gs::Finished>(); },
              8 * 128, "the display's end");
  }

  std::vector<std::string> state_events() {
    std::vector<std::string> out;
    for (const auto& sent : world().resource<network::SentEvents>().entries) {
      if (sent.as<state::GameStateEvent>() || sent.as<state::RoundStateEvent>()) {
        EXPECT_EQ(sent.mode, network::SendMode::broadcast()) << sent.text;
        out.push_back(sent.text);
      }
    }
    return out;
  }

 private:
  engine::App app_;
};

// The round clocks, as runs of one phase each.
struct ClockRun {
  TimerPhase phase;
  float total;
  std::vector<float> remaining;

  bool operator==(const ClockRun&) const = default;
  friend void PrintTo(const ClockRun& run, std::ostream* out) {
    *out << fmt::format("{} of {}: {}", engine::debug_string(run.phase), run.total, fmt::join(run.remaining, " "));
  }
};

std::vector<ClockRun> clock_runs(Server& server) {
  std::vector<ClockRun> runs;
  for (const auto& copy : server.world().resource<network::SentEvents>().copies_of<RoundTimeUpdate>()) {
    EXPECT_EQ(copy.mode, network::SendMode::broadcast());
    const RoundTimeUpdate& clock = copy.event;
    if (runs.empty() || runs.back().phase != clock.phase || runs.back().total != clock.total_time) {
      runs.push_back({clock.phase, clock.total_time, {}});
    }
    runs.back().remaining.push_back(clock.time_remaining);
  }
  return runs;
}

constexpr engine::Duration kStep = engine::Duration::from_nanos(7'812'500);

int64_t step_of(engine::Duration at) { return static_cast<int64_t>(at.as_nanos() / kStep.as_nanos()); }
int64_t current_step(Server& server) {
  return step_of(server.world().resource<engine::Time<engine::Fixed>>().elapsed());
}

// The clock shown in these states, and the competitive length of its phase.
std::optional<std::pair<TimerPhase, float>> clock_of(const GameState& game, const RoundState& round) {
  using enum TimerPhase;
  if (game.is<gs::Ready>()) return std::pair{Ready, 15.0f};
  if (game.is<gs::Finished>()) return std::pair{Finished, 20.0f};
  if (!game.is<gs::Live>()) return std::nullopt;
  if (round.is<rs::Learn>()) return std::pair{Learn, 15.0f};
  if (round.is<rs::Hunt>()) return std::pair{Hunt, 120.0f};
  if (round.is<rs::Hold>()) return std::pair{Hold, 40.0f};
  if (round.is<rs::Winner>()) return std::pair{Winner, 7.0f};
  return std::nullopt;
}

// The clocks a server must have sent, worked out from the announced states alone: the broadcast
// runs at every step outside Waiting (`idle_from` to the Ready announcement, and from `end`),
// ticking a 0.1 s period; a phase timer starts afresh with its phase and ticks before the clock
// reads it. Winner and Finished restart once more after their first step (the frame update), so
// their count starts one step later.
std::vector<ClockRun> expected_clock_runs(Server& server, int64_t idle_from, int64_t end) {
  std::vector<std::pair<int64_t, const network::SentEvent*>> announced;
  for (const auto& sent : server.world().resource<network::SentEvents>().entries) {
    if (sent.as<state::GameStateEvent>() || sent.as<state::RoundStateEvent>()) announced.emplace_back(step_of(sent.at), &sent);
  }
  EXPECT_FALSE(announced.empty());
  if (announced.empty()) return {};

  GameState game{gs::Loading{}};
  RoundState round{rs::Waiting{}};
  std::size_t next = 0;
  bool idle = false;
  engine::Timer period = *engine::Timer::from_seconds(0.1f, engine::TimerMode::Repeating);
  engine::Timer phase_timer;
  std::optional<TimerPhase> phase;
  std::vector<ClockRun> runs;
  for (int64_t step = announced.front().first; step < end; ++step) {
    if (step == idle_from) idle = true;
    for (; next < announced.size() && announced[next].first == step; ++next) {
      idle = false;
      if (const auto* event = announced[next].second->as<state::GameStateEvent>()) game = event->state;
      if (const auto* event = announced[next].second->as<state::RoundStateEvent>()) round = event->state;
    }
    if (idle) continue;
    const auto clock = clock_of(game, round);
    const bool entered = clock && (!phase || *phase != clock->first);
    if (clock) {
      phase = clock->first;
    } else {
      phase.reset();
    }
    if (entered) {
      phase_timer = *engine::Timer::from_seconds(clock->second, engine::TimerMode::Once);
      runs.push_back({clock->first, clock->second, {}});
    }
    if (phase) phase_timer.tick(kStep);
    if (period.tick(kStep).just_finished() && phase) runs.back().remaining.push_back(phase_timer.remaining_secs());
    if (entered && (*phase == TimerPhase::Winner || *phase == TimerPhase::Finished)) phase_timer.reset();
  }
  return runs;
}

// The step at which `state` was last announced.
int64_t announced_at(Server& server, const GameState& state) {
  std::optional<int64_t> at;
  for (const auto& sent : server.world().resource<network::SentEvents>().entries) {
    if (const auto* event = sent.as<state::GameStateEvent>(); event && event->state == state) at = step_of(sent.at);
  }
  EXPECT_TRUE(at) << engine::debug_string(state);
  return at.value_or(0);
}

// Every scripted player anew: level 1, no XP, an empty inventory, the living player's collider.
void expect_fresh_players(Server& server) {
  for (const Scripted& p : kPlayers) {
    auto entity = server.player(p.client);
    ASSERT_TRUE(entity) << p.name;
    engine::World& world = server.world();
    EXPECT_EQ(world.get<common::Level>(*entity)->value, 1u);
    EXPECT_EQ(world.get<player::PlayerXP>(*entity)->value, 0u);
    EXPECT_EQ(world.get<player::PlayerEmail>(*entity)->value, p.steam_id + "@steam");
    EXPECT_EQ(world.get<player::PlayerName>(*entity)->value, p.name);
    EXPECT_EQ(world.get<player::PlayerTeam>(*entity)->value, p.team);
    EXPECT_TRUE(world.get<common::Inventory>(*entity)->items.empty());
    const auto* collider = world.get<collisions::Collider>(*entity);
    ASSERT_TRUE(collider);
    EXPECT_EQ(collider->layer, 0x01u);
    EXPECT_EQ(collider->mask, 0x1bu);
  }
  EXPECT_EQ(server.world().resource<state::OnlinePlayers>().size(), kPlayers.size());
  // Every client is told to clear each old player from its team display, once.
  std::vector<uint64_t> removed;
  for (const auto& copy : server.world().resource<network::SentEvents>().copies_of<team::TeamRemovePlayer>()) {
    EXPECT_EQ(copy.mode.kind, network::SendMode::Kind::Broadcast);
    removed.push_back(copy.event.value);
  }
  std::vector<uint64_t> expected;
  for (const Scripted& p : kPlayers) expected.push_back(p.client);
  std::sort(removed.begin(), removed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
}

// Waiting → Ready on the online count → Live(0, 0) with fresh level-1 players → the first Learn.
// Returns the first step in Waiting.
int64_t start_match(Server& server) {
  server.start();
  const int64_t waiting_from = current_step(server);
  // A player entity without a team record is not one of the match's players: never reset.
  const engine::Entity teamless =
      server.world().spawn(player::Player{99}, player::PlayerEmail{"spectator@steam"}, player::PlayerName{"Spectator"});
  server.configure_teams(kPlayers);
  for (std::size_t i = 0; i + 1 < kPlayers.size(); ++i) server.join(kPlayers[i]);
  server.run(64);
  EXPECT_EQ(server.game(), GameState{gs::Waiting{}}) << "three of four players online";
  server.join(kPlayers.back());
  server.run(2);
  EXPECT_EQ(server.game(), GameState{gs::Ready{}});

  server.run_until([&] { return server.game().is<gs::Live>(); }, 16 * 128, "Live");
  EXPECT_EQ(server.game(), live(0, 0));
  // 15 s of Ready ticked from its first step: the timer finishes at its 1920th step, and the match
  // is Live at the next.
  EXPECT_EQ(announced_at(server, live(0, 0)) - announced_at(server, GameState{gs::Ready{}}), 1920);
  server.run(1);  // the fresh players exist once the match is Live
  expect_fresh_players(server);
  // The fresh players start on no map, and the map system places them: each is entered in the
  // record of who is on which map.
  for (const Scripted& p : kPlayers) EXPECT_NE(server.world().resource<map::MapMarkerDB>().map_of(p.client), nullptr);
  EXPECT_TRUE(server.world().contains(teamless));
  EXPECT_EQ(server.world().get<player::PlayerName>(teamless)->value, "Spectator");
  return waiting_from;
}

// The scores decided the match: Finished for 20 s, then Waiting. Returns the first step in Waiting.
int64_t finish_match(Server& server, team::TeamId winner) {
  EXPECT_EQ(server.game(), GameState{gs::Finished{winner}});
  server.run_until([&] { return server.game() == GameState{gs::Waiting{}}; }, 21 * 128, "Waiting");
  EXPECT_EQ(server.round(), RoundState{rs::Waiting{}});
  // The 20 s (2560 steps) count from the second restart, in the update after the announcing step;
  // the timer finishes at the 2560th step after it, and Waiting takes effect at the next.
  const int64_t waiting_from = current_step(server);
  EXPECT_EQ(waiting_from - announced_at(server, GameState{gs::Finished{winner}}), 2561);
  return waiting_from;
}

TEST(WholeMatch, CompetitiveMatchFromWaitingToFinishedAndBack) {
  engine::log::CaptureSink logs;
  Server server;
  const int64_t idle_from = start_match(server);

  // Rounds: A, B, a tie, then A three times: 4:1.
  const std::vector<std::optional<uint64_t>> holders = {11, 22, std::nullopt, 12, 11, 11};
  for (const auto& holder : holders) server.play_round(holder);
  const int64_t end = finish_match(server, team::TeamId::A);

  EXPECT_EQ(server.state_events(), (std::vector<std::string>{
                                       "GameStateEvent(Loading)", "RoundStateEvent(Waiting)",  // the first step
                                       "GameStateEvent(Ready)",
                                       "GameStateEvent(Live(0, 0))", "RoundStateEvent(Learn)",
                                       "RoundStateEvent(Hunt)", "RoundStateEvent(Hold)", "RoundStateEvent(Winner(A))",
                                       "GameStateEvent(Live(1, 0))", "RoundStateEvent(Learn)",
                                       "RoundStateEvent(Hunt)", "RoundStateEvent(Hold)", "RoundStateEvent(Winner(B))",
                                       "GameStateEvent(Live(1, 1))", "RoundStateEvent(Learn)",
                                       "RoundStateEvent(Hunt)", "RoundStateEvent(Tie)",
                                       "RoundStateEvent(Learn)",
                                       "RoundStateEvent(Hunt)", "RoundStateEvent(Hold)", "RoundStateEvent(Winner(A))",
                                       "GameStateEvent(Live(2, 1))", "RoundStateEvent(Learn)",
                                       "RoundStateEvent(Hunt)", "RoundStateEvent(Hold)", "RoundStateEvent(Winner(A))",
                                       "GameStateEvent(Live(3, 1))", "RoundStateEvent(Learn)",
                                       "RoundStateEvent(Hunt)", "RoundStateEvent(Hold)", "RoundStateEvent(Winner(A))",
                                       "GameStateEvent(Live(4, 1))",
                                       "GameStateEvent(Finished(A))",
                                   }));

  const auto runs = clock_runs(server);
  using enum TimerPhase;
  std::vector<TimerPhase> phases;
  for (const ClockRun& run : runs) phases.push_back(run.phase);
  EXPECT_EQ(phases, (std::vector<TimerPhase>{Ready,  Learn, Hunt,  Hold,  Winner, Learn, Hunt,  Hold,
                                             Winner, Learn, Hunt,  Learn, Hunt,   Hold,  Winner, Learn,
                                             Hunt,   Hold,  Winner, Learn, Hunt,  Hold,  Winner, Finished}));
  EXPECT_EQ(runs, expected_clock_runs(server, idle_from, end));

  const std::vector<std::string> key_lines = {
      "✅ All expected players connected - Moving to Ready phase",
      "🚀 READY PHASE - Match starting in 15 seconds",
      "🚀 Ready phase ended - Starting match",
      "💀 Despawned player Ann (11) and cleared team UI",
      "🧹 Cleared all teams",
      "✨ Respawned fresh player Dee (22) - ready for new match",
      "🏆 All players reset and ready for matchmaking!",
      "⚔️  MATCH STARTED - Beginning first round",
      "❄️  LEARN TIME - Players have 15 seconds to prepare",
      "❄️  Learn time ended - Starting hunt phase",
      "🏹 HUNT PHASE - Players have 120 seconds to hunt monsters",
      "💎 TREASURE ACQUIRED! Player 11 (Team A) picked up treasure - Starting HOLD phase!",
      "🏆 HOLD PHASE - Players have 40 seconds to hold their items",
      "⏰ Hold timer finished - Checking who has the treasure!",
      "💎 TREASURE VICTORY! Player 22 (Team B) held the treasure - Team B wins!",
      "🎉 WINNER ANNOUNCED - Displaying results for 7 seconds",
      "🎉 Winner display ended",
      "📊 Score updated: Team A: 1 - Team B: 0",
      "Starting new round",
      "⏰ Hunt timer exhausted - No treasure collected, round is a TIE!",
      "🤝 TIE - Displaying result for 7 seconds",
      "🤝 Tie display ended - Starting new round (no score change)",
      "📊 Score updated: Team A: 4 - Team B: 1",
      "Match is complete, waiting for game state transition",
      "🏆 MATCH COMPLETED! Team A wins with score 4-1",
      "🏁 Match finished timer ended - Returning to waiting",
  };
  for (const auto& line : key_lines) EXPECT_TRUE(logs.contains(line)) << line;
  // Both registrations restart the displays once per entry.
  EXPECT_EQ(logs.count(Level::Info, "🎉 WINNER ANNOUNCED - Displaying results for 7 seconds"), 2u * 5u);
  EXPECT_EQ(logs.count(Level::Info, "🏁 MATCH FINISHED - Returning to lobby in 20 seconds"), 2u);
  EXPECT_EQ(logs.count(Level::Info, "🚀 Ready phase ended - Starting match"), 1u);
  EXPECT_EQ(server.world().resource<state::RoundCounter>().value, 6u);

  // The players are still online: the next match begins.
  server.run(2);
  EXPECT_EQ(server.game(), GameState{gs::Ready{}});
}

// What the bots of the real server's whole match do, in a fast form: a treasure lies on the ground
// in the Hunt, a player walks onto it and takes it by touch, which starts the Hold phase, and
// holding it to the end wins the round for his team (the phases before and the Hold made short).
TEST(WholeMatch, ATreasureTakenByTouchStartsTheHoldAndWinsTheRound) {
  engine::log::CaptureSink logs;
  Server server;
  server.start();
  state::GameSettings settings = state::GameSettings::for_mode(GameMode::Competitive);
  settings.ready_duration = settings.learn_duration = 0.5f;
  settings.hold_duration = 2.0f;
  server.world().insert_resource(settings);
  const state::MatchTimers timers = state::MatchTimers::from(settings);
  server.world().insert_resource(timers.ready);
  server.world().insert_resource(timers.learn);
  server.world().insert_resource(timers.hold);
  // The network server runs: the server serves (players walk, items lie and are taken).
  server.world().resource_mut<engine::NextState<ServerState>>()->set(ServerState::Connected);
  server.run(2);
  const std::vector<Scripted> players = {kPlayers[0], kPlayers[2]};  // Ann (A) and Cid (B)
  server.configure_teams(players);
  for (const Scripted& p : players) server.join(p);
  server.run_until([&] { return server.round().is<rs::Hunt>(); }, 4 * 128, "Hunt");

  const std::optional<engine::Entity> ann = server.player(11);
  ASSERT_TRUE(ann);
  const engine::Vec3 at = server.world().get<engine::Transform>(*ann)->translation;
  const std::string map = server.world().get<map::MapMarker>(*ann)->value;
  const engine::Vec2 treasure{at.x + 40.0f, at.y};
  server.world().send_event(item::SpawnItemEvent{kSunstone, treasure, map, treasure, false});
  server.run(2);

  int steps = 0;
  auto carries = [&] {
    for (const common::InventorySlot& slot : server.world().get<common::Inventory>(*ann)->items) {
      if (slot.item_id == kSunstone) return true;
    }
    return false;
  };
  while (!carries() && steps < 128) {
    server.world().send_event(network::FromClient<player::MoveDirection>{11, player::MoveDirection{{1.0f, 0.0f}}});
    server.run(1);
    ++steps;
  }
  ASSERT_TRUE(carries()) << "after " << steps << " steps";
  server.run_until([&] { return server.round().is<rs::Winner>(); }, 4 * 128, "Winner");
  EXPECT_EQ(server.round(), RoundState{rs::Winner{team::TeamId::A}});
  EXPECT_TRUE(logs.contains("💎 TREASURE ACQUIRED! Player 11 (Team A) picked up treasure - Starting HOLD phase!"));
  EXPECT_TRUE(logs.contains("💎 TREASURE VICTORY! Player 11 (Team A) held the treasure - Team A wins!"));
}

TEST(WholeMatch, DrawnMatchPlaysADecidingRound) {
  engine::log::CaptureSink logs;
  Server server;
  const int64_t idle_from = start_match(server);

  for (uint64_t holder : {11, 21, 12, 22, 11, 21}) server.play_round(holder);
  // 3:3 after all six rounds: no winner yet, a seventh round begins.
  EXPECT_EQ(server.game(), live(3, 3));
  EXPECT_EQ(server.round(), RoundState{rs::Learn{}});
  EXPECT_TRUE(logs.contains("⚖️ Scores level at 3-3 - Playing a deciding round"));
  EXPECT_FALSE(logs.contains("Match is complete, waiting for game state transition"));

  server.play_round(22);
  const int64_t end = finish_match(server, team::TeamId::B);
  EXPECT_EQ(clock_runs(server), expected_clock_runs(server, idle_from, end));

  const auto events = server.state_events();
  const std::vector<std::string> ending(events.end() - 7, events.end());
  EXPECT_EQ(ending, (std::vector<std::string>{"GameStateEvent(Live(3, 3))", "RoundStateEvent(Learn)",
                                              "RoundStateEvent(Hunt)", "RoundStateEvent(Hold)",
                                              "RoundStateEvent(Winner(B))", "GameStateEvent(Live(3, 4))",
                                              "GameStateEvent(Finished(B))"}));
  EXPECT_TRUE(logs.contains("🏆 MATCH COMPLETED! Team B wins with score 3-4"));
  EXPECT_EQ(server.world().resource<state::RoundCounter>().value, 7u);
}

TEST(WholeMatch, PracticeGameRunsItsRoundsWithoutTeams) {
  engine::log::CaptureSink logs;
  Server server;
  server.world().insert_resource(network::NetworkStatus{});  // the client's own simulation, no server
  server.start();

  // Practice mode's start: the mode, the states set directly, the local player (client id 0).
  engine::World& world = server.world();
  world.insert_resource(GameMode::Practice);
  world.resource_mut<engine::NextState<state::AppState>>()->set(state::AppState::Connected);
  world.resource_mut<engine::NextState<ServerState>>()->set(ServerState::Connected);
  world.resource_mut<engine::NextState<GameState>>()->set(gs::Live{0, 0});
  world.resource_mut<engine::NextState<RoundState>>()->set(rs::Hunt{});
  auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
  world.spawn(player::PlayerBundle::create(0, "local@steam", "Me", record), map::MapMarker{"bo_grass.tmx"});

  // Entering Live runs the first round's Learn even though practice starts in Hunt.
  server.run_until([&] { return server.round().is<rs::Learn>(); }, 4, "Learn");
  server.run_until([&] { return server.round().is<rs::Hunt>(); }, 4, "Hunt");
  EXPECT_TRUE(logs.contains("Updated game timers for Practice mode"));
  EXPECT_TRUE(logs.contains("🏹 HUNT PHASE - Players have 3000 seconds to hunt monsters"));
  EXPECT_EQ(world.resource<state::GameSettings>().max_rounds, 999u);

  // Without teams a treasure starts no Hold phase; the hunt ends by its timer, as a tie. The
  // script skips to the hunt's last second rather than playing 50 minutes.
  server.give_treasure(0);
  server.run(128);
  EXPECT_TRUE(server.round().is<rs::Hunt>());
  engine::Timer& hunt = world.resource_mut<state::RoundTimer>()->timer;
  hunt.set_elapsed(hunt.duration() - engine::Duration::from_secs(1));
  const int last_second = server.run_until([&] { return !server.round().is<rs::Hunt>(); }, 130, "the hunt's end");
  EXPECT_NEAR(last_second, 128, 1);
  server.run_until([&] { return server.round().is<rs::Hunt>(); }, 4, "the next Hunt");

  EXPECT_EQ(server.state_events(), (std::vector<std::string>{
                                       "GameStateEvent(Loading)", "RoundStateEvent(Waiting)",
                                       "GameStateEvent(Live(0, 0))", "RoundStateEvent(Hunt)",
                                       "RoundStateEvent(Learn)", "RoundStateEvent(Hunt)",
                                       "RoundStateEvent(Tie)", "RoundStateEvent(Learn)", "RoundStateEvent(Hunt)",
                                   }));
  EXPECT_EQ(server.game(), live(0, 0));
  EXPECT_TRUE(logs.contains("⏰ Hunt timer exhausted - No treasure collected, round is a TIE!"));
  EXPECT_TRUE(logs.contains("🤝 Tie display ended - Starting new round (no score change)"));
  EXPECT_EQ(world.resource<state::RoundCounter>().value, 2u);

  const auto runs = clock_runs(server);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().phase, TimerPhase::Hunt);
  EXPECT_EQ(runs.back().total, 3000.0f);
}

}  // namespace
}  // namespace mechanics_core
