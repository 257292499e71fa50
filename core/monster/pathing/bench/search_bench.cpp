// The monsters' grid searches on a map of the shipped size (1,280 units, 81 × 81 cells): a route
// round a long wall, and the worst search that still reaches its goal: a goal in a cup of walls
// open on its far side, the cup's size chosen while the benchmark sets up as the one whose search
// expands the most cells within the budget (the `cells` counter). Each for the plain and the
// cleared search. A goal that no route reaches costs no search at all (the grid's regions tell).

#include <benchmark/benchmark.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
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

constexpr engine::Vec2 kStart{200.0f, 200.0f};
constexpr engine::Vec2 kAroundTheWall{200.0f, 1000.0f};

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

// The cells one search expanded, from its debug line; none when it found no path.
std::optional<std::size_t> cells_of_search(const PathfindingSystem& system, bool cleared, engine::Vec2 start,
                                           engine::Vec2 goal) {
  engine::log::set_filter("mechanics_core::monster::pathing=debug");
  engine::log::CaptureSink log;
  auto path = cleared ? system.find_path_with_padding_in_map("arena", start, goal, 0.0f)
                      : system.find_path_in_map("arena", start, goal);
  engine::log::set_filter("off");
  if (!path) return std::nullopt;
  constexpr std::string_view kLine = "Path search reached its goal after ";
  for (const std::string& line : log.messages(engine::log::Level::Debug)) {
    if (!line.starts_with(kLine)) continue;
    std::size_t cells = 0;
    std::from_chars(line.data() + kLine.size(), line.data() + line.size(), cells);
    return cells;
  }
  return std::nullopt;
}

void search(benchmark::State& bench, const PathfindingSystem& system, bool cleared, engine::Vec2 start,
            engine::Vec2 goal) {
  engine::log::set_filter("off");
  std::size_t points = 0;
  for (auto _ : bench) {
    auto path = cleared ? system.find_path_with_padding_in_map("arena", start, goal, 0.0f)
                        : system.find_path_in_map("arena", start, goal);
    points = path ? path->size() : 0;
    benchmark::DoNotOptimize(path);
  }
  bench.counters["waypoints"] = static_cast<double>(points);
  if (auto cells = cells_of_search(system, cleared, start, goal)) bench.counters["cells"] = static_cast<double>(*cells);
}

void route_round_a_wall(benchmark::State& bench) { search(bench, arena(), false, kStart, kAroundTheWall); }
void route_round_a_wall_cleared(benchmark::State& bench) { search(bench, arena(), true, kStart, kAroundTheWall); }

// A cup of walls round a goal, open on the far side from a start below it: the search floods the
// ground in front of the cup before it finds the way round. `half` is half the cup's width,
// `depth` the height of its sides.
constexpr engine::Vec2 kCupStart{640.0f, 120.0f};
constexpr engine::Vec2 kCupGoal{640.0f, 880.0f};
PathfindingSystem cup(float half, float depth) {
  map::Map m;
  m.name = "arena";
  m.width = m.height = 1280.0f;
  m.obstacles = {rect(640, 16, 640, 16),        rect(640, 1264, 640, 16),        rect(16, 640, 16, 640),
                 rect(1264, 640, 16, 640),      rect(640, 700, half, 8),         rect(640 - half, 700 + depth / 2, 8, depth / 2),
                 rect(640 + half, 700 + depth / 2, 8, depth / 2)};
  PathfindingSystem system;
  system.update_from_maps(std::vector<map::Map>{m}, 10.0);
  return system;
}

// The reachable search that expands the most cells (as near the budget as the scan finds): the
// cup of each width and depth tried in steps of 32 units.
void worst_reachable(benchmark::State& bench, bool cleared) {
  std::size_t most = 0;
  float best_half = 0, best_depth = 0;
  for (float half = 64.0f; half <= 576.0f; half += 32.0f) {
    for (float depth = 64.0f; depth <= 512.0f; depth += 32.0f) {
      const std::optional<std::size_t> cells = cells_of_search(cup(half, depth), cleared, kCupStart, kCupGoal);
      if (cells && *cells > most) {
        most = *cells;
        best_half = half;
        best_depth = depth;
      }
    }
  }
  if (most == 0) {
    bench.SkipWithError("no cup lets the search reach its goal");
    return;
  }
  search(bench, cup(best_half, best_depth), cleared, kCupStart, kCupGoal);
}
void worst_reachable_goal(benchmark::State& bench) { worst_reachable(bench, false); }
void worst_reachable_goal_cleared(benchmark::State& bench) { worst_reachable(bench, true); }

BENCHMARK(route_round_a_wall)->Unit(benchmark::kMicrosecond);
BENCHMARK(route_round_a_wall_cleared)->Unit(benchmark::kMicrosecond);
BENCHMARK(worst_reachable_goal)->Unit(benchmark::kMicrosecond);
BENCHMARK(worst_reachable_goal_cleared)->Unit(benchmark::kMicrosecond);

}  // namespace
