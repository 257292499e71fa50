// The whole simulation as a server operator runs it, headless, on the shipped world, one fixed step
// per frame, in the Hunt phase of the first round:
//
// - Match: ten players (five a team) spread over the four maps walk to a new random spot every
//   second and cast every second (the first of their five spells that is not cooling down); every
//   monster the round spawned chases the nearest of them (their aggro range is made as wide as the
//   world); the maps' ground items (laid again after the round start cleared them) and the round's
//   buffs lie on the maps.
// - Stress: forty players and 150 monsters (the round's, topped up), the players walled into a
//   pocket on each map that no monster can reach, so that every chasing monster's path searches
//   run out of cells: the worst case for the searches.
//
// Players and monsters are made sturdy enough that nobody dies while measured. Each iteration is
// one fixed step (manual time: the step alone, not the bench's own input); the counters p50_us and
// p99_us are the median and the 99th percentile of the step times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/buff/components.hpp"
#include "core/collisions/event.hpp"
#include "core/common/pool.hpp"
#include "core/common/spellbook.hpp"
#include "core/game/tests/game_test_support.hpp"
#include "core/item/components.hpp"
#include "core/item/events.hpp"
#include "core/map/colliders.hpp"
#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/monster/ai/components.hpp"
#include "core/monster/components.hpp"
#include "core/monster/definition.hpp"
#include "core/monster/events.hpp"
#include "core/monster/pathing/grid.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/network/replication.hpp"
#include "core/player/bundle.hpp"
#include "core/player/events.hpp"
#include "core/spell/definition.hpp"
#include "core/state/app_state.hpp"
#include "core/state/game_state.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/log/log.hpp"
#include "engine/random/random.hpp"
#include "models/player.hpp"

namespace {

using namespace mechanics_core;
using engine::Entity;
using engine::Vec2;
namespace pathing = monster::pathing;

constexpr int kWarmUpSteps = 256;
constexpr int kStepsPerSecond = 128;
constexpr float kPocketHalf = 160.0f;  // inside half-width of a pocket
constexpr float kWall = 16.0f;         // pocket wall thickness

// A walled square on a map, players inside, monsters outside.
struct Pocket {
  std::string map;
  Vec2 centre;
};

class Simulation {
 public:
  Simulation(int player_count, int monster_count, bool pockets) : seed_(20261217) {
    engine::log::set_filter("off");
    mechanics_core::testing::add_engine_plugins(app_);
    app_.insert_resource(network::NetworkStatus{network::ClientStatus::Disconnected, true});
    app_.add_plugins(mechanics_core::testing::shipped_game());

    for (int frame = 0; frame < 200 && !game().is<state::game_state::Waiting>(); ++frame) app_.update();
    world().resource_mut<engine::NextState<state::ServerState>>()->set(state::ServerState::Connected);
    add_players(player_count);
    for (int frame = 0; frame < 60 * kStepsPerSecond && !round().is<state::round_state::Hunt>(); ++frame) app_.update();
    if (!round().is<state::round_state::Hunt>()) {
      error_ = "the match did not reach the Hunt phase";
      return;
    }
    find_players(player_count);
    if (players_.size() != static_cast<std::size_t>(player_count)) {
      error_ = "the players were not found";
      return;
    }
    collect_maps();
    if (pockets && !wall_in_pockets()) return;
    place_players();
    lay_items();
    add_monsters(monster_count);
    app_.update();
    make_everyone_sturdy();
    for (int i = 0; i < kWarmUpSteps; ++i) step();
  }

  const std::string& error() const { return error_; }

  // One fixed step with every player's input of that step; returns the step's own time.
  std::chrono::nanoseconds step() {
    send_inputs();
    const auto start = std::chrono::steady_clock::now();
    app_.update();
    const auto took = std::chrono::steady_clock::now() - start;
    ++step_;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(took);
  }

  template <class... F>
  std::size_t count() {
    std::size_t n = 0;
    for ([[maybe_unused]] Entity e : engine::Query<Entity, engine::With<F>...>(world())) ++n;
    return n;
  }
  std::size_t chasing() {
    std::size_t n = 0;
    for (auto [state, target] :
         engine::Query<const monster::MonsterState&, const monster::ai::MonsterTarget*>(world())) {
      if (target && state != monster::MonsterState::Idle) ++n;
    }
    return n;
  }
  bool in_hunt() { return round().is<state::round_state::Hunt>(); }

 private:
  engine::World& world() { return app_.world(); }
  const state::GameState& game() { return world().resource<engine::State<state::GameState>>().get(); }
  const state::RoundState& round() { return world().resource<engine::State<state::RoundState>>().get(); }

  static uint64_t client_of(int i) { return 10 + static_cast<uint64_t>(i); }

  void add_players(int count) {
    std::vector<std::string> ids[2];
    for (int i = 0; i < count; ++i) ids[i % 2].push_back(std::to_string(1000 + i));
    team::Teams teams = team::Teams::create_from_env(ids[0], ids[1]);
    for (int i = 0; i < count; ++i) {
      const std::string& id = ids[i % 2][static_cast<std::size_t>(i / 2)];
      teams.update_player_connection(id, client_of(i), "Player " + id);
      auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
      world().spawn(player::PlayerBundle::create(client_of(i), id + "@steam", "Player " + id, record), map::MapMarker{});
      world().resource_mut<state::OnlinePlayers>()->insert(client_of(i), id + "@steam");
    }
    world().insert_resource(teams);
  }

  // The match start replaced every player by a fresh one: find them again, in client order.
  void find_players(int count) {
    for (int i = 0; i < count; ++i) {
      for (auto [e, p] : engine::Query<Entity, const player::Player&, engine::With<player::PlayerName>>(world())) {
        if (p.value == client_of(i)) players_.push_back(e);
      }
    }
  }

  void collect_maps() {
    for (const map::Map& m : engine::Query<const map::Map&>(world())) maps_.push_back(m.name);
    std::sort(maps_.begin(), maps_.end());
  }
  const map::Map* map_named(const std::string& name) {
    for (const map::Map& m : engine::Query<const map::Map&>(world())) {
      if (m.name == name) return &m;
    }
    return nullptr;
  }
  const pathing::MapGrid& grid(const std::string& name) {
    return world().resource<pathing::PathfindingSystem>().grids.at(name);
  }

  // The cell centres of a map that are clear of walls and of its edge, outside every pocket.
  std::vector<Vec2> open_spots(const std::string& name) {
    const pathing::MapGrid& g = grid(name);
    std::vector<Vec2> spots;
    for (int32_t x = g.min_cell.x; x <= g.max_cell.x; ++x) {
      for (int32_t y = g.min_cell.y; y <= g.max_cell.y; ++y) {
        const Vec2 centre{16.0f * static_cast<float>(x) + 8.0f, 16.0f * static_cast<float>(y) + 8.0f};
        if (g.is_clear({x, y}) && !inside_a_pocket(name, centre, 48.0f)) spots.push_back(centre);
      }
    }
    return spots;
  }
  bool inside_a_pocket(const std::string& name, Vec2 p, float margin) const {
    for (const Pocket& pocket : pockets_) {
      const float reach = kPocketHalf + kWall + margin;
      if (pocket.map == name && std::fabs(p.x - pocket.centre.x) <= reach && std::fabs(p.y - pocket.centre.y) <= reach) {
        return true;
      }
    }
    return false;
  }

  // One pocket a map: a square whose walls and inside are clear ground, away from the monsters'
  // spawn points; its four walls join the map (colliders, sight and the next grid rebuild).
  bool wall_in_pockets() {
    for (const std::string& name : maps_) {
      const pathing::MapGrid& g = grid(name);
      const map::Map* m = map_named(name);
      const int32_t reach = static_cast<int32_t>((kPocketHalf + kWall) / 16.0f) + 2;
      std::optional<Vec2> found;
      for (int32_t x = g.min_cell.x + reach; !found && x <= g.max_cell.x - reach; ++x) {
        for (int32_t y = g.min_cell.y + reach; !found && y <= g.max_cell.y - reach; ++y) {
          bool clear = true;
          for (int32_t dx = -reach; clear && dx <= reach; ++dx) {
            for (int32_t dy = -reach; clear && dy <= reach; ++dy) clear = g.is_clear({x + dx, y + dy});
          }
          const Vec2 centre{16.0f * static_cast<float>(x), 16.0f * static_cast<float>(y)};
          for (const map::SpawnPoint& s : m->monsters) clear = clear && s.position.distance(centre) > kPocketHalf + 200.0f;
          if (clear) found = centre;
        }
      }
      if (!found) {
        error_ = "no room for a pocket on " + name;
        return false;
      }
      pockets_.push_back({name, *found});
      const float outer = kPocketHalf + kWall;
      const float mid = kPocketHalf + kWall / 2.0f;
      const std::pair<Vec2, Vec2> walls[] = {{{0.0f, mid}, {outer, kWall / 2.0f}},
                                             {{0.0f, -mid}, {outer, kWall / 2.0f}},
                                             {{mid, 0.0f}, {kWall / 2.0f, kPocketHalf}},
                                             {{-mid, 0.0f}, {kWall / 2.0f, kPocketHalf}}};
      for (const auto& [offset, half] : walls) {
        map::Obstacle wall{map::ObstacleShape{map::ObstacleShape::Rectangle{half}}, *found + offset};
        world().spawn(engine::Transform::from_xyz(wall.position.x, wall.position.y, 10.0f), network::Replicated{},
                      collisions::Static{}, map::wall_collider(wall), wall, map::MapMarker{name});
        for (auto [e, mm] : engine::Query<Entity, map::Map&>(world())) {
          if (mm.get().name == name) mm->obstacles.push_back(wall);
        }
      }
    }
    world().resource_mut<pathing::PathfindingSystem>()->last_update = -1.0e9;  // rebuild at the next step
    return true;
  }

  // A random spot for player i: anywhere open on its map, or well inside its map's pocket.
  Vec2 spot_for(std::size_t i) {
    const std::string& name = maps_[i % maps_.size()];
    if (!pockets_.empty()) {
      const Pocket& pocket = pockets_[i % pockets_.size()];
      std::uniform_real_distribution<float> d(-(kPocketHalf - 80.0f), kPocketHalf - 80.0f);
      return pocket.centre + Vec2{d(seed_), d(seed_)};
    }
    if (!open_.count(name)) open_[name] = open_spots(name);
    const std::vector<Vec2>& spots = open_[name];
    return spots[std::uniform_int_distribution<std::size_t>(0, spots.size() - 1)(seed_)];
  }

  void place_players() {
    for (std::size_t i = 0; i < players_.size(); ++i) {
      const Vec2 p = spot_for(i);
      auto t = world().get_mut<engine::Transform>(players_[i]);
      t->translation.x = p.x;
      t->translation.y = p.y;
      goals_.push_back(spot_for(i));
    }
  }

  // The round start cleared the ground: the maps' items lie again, as players find them before the
  // first round.
  void lay_items() {
    for (const map::Map& m : engine::Query<const map::Map&>(world())) {
      for (const map::SpawnPoint& point : m.items) {
        world().send_event(item::SpawnItemEvent{point.id, point.position, m.name, point.position, false});
      }
    }
  }

  // Tops the round's monsters up to the wanted number, spread over the maps' open ground.
  void add_monsters(int wanted) {
    const auto& definitions = world().resource<monster::MonsterDefinitions>().list;
    int have = static_cast<int>(count<monster::Monster>());
    for (int k = 0; have < wanted; ++k, ++have) {
      const std::string& name = maps_[static_cast<std::size_t>(k) % maps_.size()];
      if (!open_.count(name)) open_[name] = open_spots(name);
      const std::vector<Vec2>& spots = open_[name];
      const Vec2 at = spots[std::uniform_int_distribution<std::size_t>(0, spots.size() - 1)(seed_)];
      const uint64_t id = world().resource<monster::NextMonsterId>().value;
      world().resource_mut<monster::NextMonsterId>()->value = id + 1;
      world().send_event(monster::SpawnMonsterEvent{definitions[static_cast<std::size_t>(k) % definitions.size()],
                                                    name, id, at});
    }
  }

  void make_everyone_sturdy() {
    for (auto [health, aggro] : engine::Query<common::Health&, monster::MonsterAggroRange&>(world())) {
      *health = common::Health{{1'000'000, 10, 1'000'000, 0}};
      *aggro = monster::MonsterAggroRange{10'000.0f};
    }
    const std::size_t spells = world().resource<spell::SpellDefinitions>().list.size();
    for (Entity p : players_) {
      *world().get_mut<common::Health>(p) = common::Health{{1'000'000, 10, 1'000'000, 0}};
      *world().get_mut<common::Mana>(p) = common::Mana{{1'000'000, 1000, 1'000'000, 0}};
      auto book = world().get_mut<common::Spellbook>(p);
      book->list.clear();
      for (std::size_t id = 0; id < spells; ++id) {
        book->list.push_back({static_cast<uint32_t>(id), 1, engine::Timer(engine::Duration{}, engine::TimerMode::Once), false});
      }
    }
  }

  template <class T>
  void send(uint64_t client, T event) {
    world().send_event(network::FromClient<T>{client, std::move(event)});
  }

  // Each player walks to its goal and faces it, takes a new goal every second and presses its
  // first ready spell every second (released 40 steps later); the players' seconds are staggered.
  void send_inputs() {
    for (std::size_t i = 0; i < players_.size(); ++i) {
      const Entity p = players_[i];
      const int phase = (step_ + static_cast<int>(i) * 13) % kStepsPerSecond;
      if (phase == 0) goals_[i] = spot_for(i);
      const auto* t = world().get<engine::Transform>(p);
      if (!t) continue;
      const Vec2 to = goals_[i] - t->translation.truncate();
      const uint64_t client = client_of(static_cast<int>(i));
      send(client, player::MoveDirection{to.length() > 8.0f ? to : Vec2{0.0f, 0.0f}});
      if (to.length() > 8.0f) send(client, player::LookDirection{to});
      if (phase == 0) {
        const auto& book = world().get<common::Spellbook>(p)->list;
        const auto ready = std::find_if(book.begin(), book.end(), [](const common::Spell& s) { return !s.incd; });
        if (ready != book.end()) {
          send(client, player::SpellSelect{static_cast<uint8_t>(ready - book.begin())});
          send(client, player::Ability{0});
        }
      } else if (phase == 40) {
        send(client, player::Ability{1});
      }
    }
  }

  engine::App app_;
  std::mt19937 seed_;
  std::string error_;
  std::vector<Entity> players_;
  std::vector<Vec2> goals_;
  std::vector<std::string> maps_;
  std::vector<Pocket> pockets_;
  std::unordered_map<std::string, std::vector<Vec2>> open_;
  int step_ = 0;
};

void run(benchmark::State& bench, int players, int monsters, bool pockets) {
  engine::random::FixedSeed fixed(7);
  Simulation sim(players, monsters, pockets);
  if (!sim.error().empty()) {
    bench.SkipWithError(sim.error().c_str());
    return;
  }
  std::vector<double> micros;
  std::size_t chasing = 0;
  for (auto _ : bench) {
    const std::chrono::nanoseconds took = sim.step();
    bench.SetIterationTime(static_cast<double>(took.count()) * 1e-9);
    micros.push_back(static_cast<double>(took.count()) * 1e-3);
    if (micros.size() % kStepsPerSecond == 0) chasing = std::max(chasing, sim.chasing());
  }
  if (!sim.in_hunt()) bench.SkipWithError("the Hunt phase ended while measured");
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * static_cast<double>(micros.size())))]; };
  bench.counters["p50_us"] = at(0.50);
  bench.counters["p99_us"] = at(0.99);
  bench.counters["players"] = static_cast<double>(sim.count<player::Player>());
  bench.counters["monsters"] = static_cast<double>(sim.count<monster::Monster>());
  bench.counters["chasing"] = static_cast<double>(chasing);
  bench.counters["ground_items"] = static_cast<double>(sim.count<item::Item>());
  bench.counters["buffs"] = static_cast<double>(sim.count<buff::Buff>());
}

void match_step(benchmark::State& bench) { run(bench, 10, 0, false); }
void stress_step(benchmark::State& bench) { run(bench, 40, 150, true); }
void stress_reachable_step(benchmark::State& bench) { run(bench, 40, 150, false); }

BENCHMARK(match_step)->Iterations(60 * kStepsPerSecond)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(stress_step)->Iterations(30 * kStepsPerSecond)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(stress_reachable_step)->Iterations(30 * kStepsPerSecond)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
