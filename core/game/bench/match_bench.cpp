// A live match on the server, headless: ten players (five a team) through 10,000 fixed steps from
// the first round's Learn phase on, one fixed step per frame. Every step each player's client
// walks towards its opponent (player i fights player i ^ 1, of the other team), looks at it and
// swings, so movement, melee, hits, deaths and respawns are all part of the figure. Reports the
// time per step.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/game/tests/game_test_support.hpp"
#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/player/bundle.hpp"
#include "core/player/events.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "models/player.hpp"

namespace {

using namespace mechanics_core;

constexpr int kPlayersPerTeam = 5;
constexpr int kSteps = 10'000;

void live_match_step(benchmark::State& bench) {
  engine::log::set_filter("off");
  engine::App app;
  mechanics_core::testing::add_engine_plugins(app);
  app.insert_resource(network::NetworkStatus{network::ClientStatus::Disconnected, true});
  app.add_plugins(mechanics_core::testing::shipped_game());
  engine::World& world = app.world();
  auto game = [&]() -> const state::GameState& { return world.resource<engine::State<state::GameState>>().get(); };
  auto round = [&]() -> const state::RoundState& { return world.resource<engine::State<state::RoundState>>().get(); };

  for (int frame = 0; frame < 200 && !game().is<state::game_state::Waiting>(); ++frame) app.update();
  world.resource_mut<engine::NextState<state::ServerState>>()->set(state::ServerState::Connected);

  std::vector<engine::Entity> players;
  std::vector<std::string> ids[2];
  for (int i = 0; i < 2 * kPlayersPerTeam; ++i) ids[i % 2].push_back(std::to_string(1000 + i));
  team::Teams teams = team::Teams::create_from_env(ids[0], ids[1]);
  for (int i = 0; i < 2 * kPlayersPerTeam; ++i) {
    const uint64_t client = 10 + static_cast<uint64_t>(i);
    const std::string& id = ids[i % 2][static_cast<std::size_t>(i / 2)];
    teams.update_player_connection(id, client, "Player " + id);
    auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
    world.spawn(player::PlayerBundle::create(client, id + "@steam", "Player " + id, record), map::MapMarker{});
    world.resource_mut<state::OnlinePlayers>()->insert(client, id + "@steam");
  }
  world.insert_resource(teams);

  for (int frame = 0; frame < 3000 && !round().is<state::round_state::Learn>(); ++frame) app.update();
  if (!round().is<state::round_state::Learn>()) {
    bench.SkipWithError("the match did not start");
    return;
  }

  // The match start replaced every player by a fresh one: find them again, in client order.
  for (uint64_t client = 10; client < 10 + 2 * kPlayersPerTeam; ++client) {
    for (engine::Entity e : world.entities()) {
      const auto* p = world.get<player::Player>(e);
      if (p && p->value == client && world.has<player::PlayerName>(e)) players.push_back(e);
    }
  }
  if (players.size() != 2 * kPlayersPerTeam) {
    bench.SkipWithError("the players were not found");
    return;
  }

  // What each client sends every step: towards its opponent, facing it, and a swing.
  auto send_inputs = [&] {
    for (std::size_t i = 0; i < players.size(); ++i) {
      const auto& self = world.get<engine::Transform>(players[i])->translation;
      const auto& other = world.get<engine::Transform>(players[i ^ 1])->translation;
      const engine::Vec2 towards{other.x - self.x, other.y - self.y};
      const uint64_t client = world.get<player::Player>(players[i])->value;
      world.send_event(network::FromClient<player::MoveDirection>{client, player::MoveDirection{towards}});
      world.send_event(network::FromClient<player::LookDirection>{client, player::LookDirection{towards}});
      world.send_event(network::FromClient<player::Melee>{client, player::Melee{}});
    }
  };

  for (auto _ : bench) {
    send_inputs();
    app.update();
  }
  bench.counters["players"] = 2 * kPlayersPerTeam;
  bench.SetLabel(engine::debug_string(game()) + " " + engine::debug_string(round()));
}

BENCHMARK(live_match_step)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
