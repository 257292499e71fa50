// The monsters' grid searches on a map of the shipped size (1,280 units, 81 × 81 cells): a route
// round a long wall, and a goal walled in where no route reaches, which runs the search to its
// cell budget (the worst case a chasing monster can cost). Each for the plain and the cleared
// search.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/map/map.hpp"
#include "core/monster/pathing/grid.hpp"
#include "engine/log/log.hpp"

namespace {

using namespace mechanics_core;
using monster::pathing::PathfindingSystem;

map::Obstacle rect(float cx, float cy, float hx, float hy) {
  return {map::ObstacleShape{map::ObstacleShape::Rectangle{{hx, hy}}}, {cx, cy}};
}

// The map's border walls, a long wall across its middle with a gap at one end, and a walled pocket
// in its upper right corner.
PathfindingSystem arena() {
  map::Map m;
  m.name = "arena";
  m.width = m.height = 1280.0f;
  m.obstacles = {rect(640, 16, 640, 16),   rect(640, 1264, 640, 16), rect(16, 640, 16, 640),
                 rect(1264, 640, 16, 640), rect(560, 640, 500, 16),  rect(1040, 1040, 112, 8),
                 rect(1040, 816, 112, 8),  rect(936, 928, 8, 104),   rect(1144, 928, 8, 104)};
  PathfindingSystem system;
  system.update_from_maps(std::vector<map::Map>{m}, 10.0);
  return system;
}

void search(benchmark::State& bench, bool cleared, engine::Vec2 goal) {
  engine::log::set_filter("off");
  const PathfindingSystem system = arena();
  const engine::Vec2 start{200.0f, 200.0f};
  std::size_t points = 0;
  for (auto _ : bench) {
    auto path = cleared ? system.find_path_with_padding_in_map("arena", start, goal, 0.0f)
                        : system.find_path_in_map("arena", start, goal);
    points = path ? path->size() : 0;
    benchmark::DoNotOptimize(path);
  }
  bench.counters["waypoints"] = static_cast<double>(points);
}

void route_round_a_wall(benchmark::State& bench) { search(bench, false, {200.0f, 1000.0f}); }
void route_round_a_wall_cleared(benchmark::State& bench) { search(bench, true, {200.0f, 1000.0f}); }
void unreachable_goal(benchmark::State& bench) { search(bench, false, {1040.0f, 928.0f}); }
void unreachable_goal_cleared(benchmark::State& bench) { search(bench, true, {1040.0f, 928.0f}); }

BENCHMARK(route_round_a_wall)->Unit(benchmark::kMicrosecond);
BENCHMARK(route_round_a_wall_cleared)->Unit(benchmark::kMicrosecond);
BENCHMARK(unreachable_goal)->Unit(benchmark::kMicrosecond);
BENCHMARK(unreachable_goal_cleared)->Unit(benchmark::kMicrosecond);

}  // namespace
