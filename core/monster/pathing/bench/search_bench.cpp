// The monsters' grid searches on a map of the shipped size (1,280 units, 81 × 81 cells): a route
// round a long wall, and the worst search that still reaches its goal: into a walled pocket by a
// one-cell gap on its far side, the gap chosen (while the benchmark sets up) as the one whose
// search expands the most cells within the budget (the `cells` counter). Each for the plain and the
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
constexpr engine::Vec2 kInsideThePocket{1040.0f, 928.0f};

// The map's border walls, a long wall across its middle with a gap at one end, and a pocket in its
// upper right corner whose top wall has a gap `gap` units wide centred at x = `gap_x` (closed
// without one).
PathfindingSystem arena(std::optional<float> gap_x = std::nullopt, float gap = 48.0f) {
  map::Map m;
  m.name = "arena";
  m.width = m.height = 1280.0f;
  m.obstacles = {rect(640, 16, 640, 16),  rect(640, 1264, 640, 16), rect(16, 640, 16, 640), rect(1264, 640, 16, 640),
                 rect(560, 640, 500, 16), rect(1040, 816, 112, 8),  rect(936, 928, 8, 104), rect(1144, 928, 8, 104)};
  const float left = 928.0f, right = 1152.0f;  // the pocket's top wall, y = 1040
  if (!gap_x) {
    m.obstacles.push_back(rect(1040, 1040, 112, 8));
  } else {
    const float a = *gap_x - gap / 2, b = *gap_x + gap / 2;
    if (a > left) m.obstacles.push_back(rect((left + a) / 2, 1040, (a - left) / 2, 8));
    if (b < right) m.obstacles.push_back(rect((b + right) / 2, 1040, (right - b) / 2, 8));
  }
  PathfindingSystem system;
  system.update_from_maps(std::vector<map::Map>{m}, 10.0);
  return system;
}

// The cells one search expanded, from its debug line; none when it found no path.
std::optional<std::size_t> cells_of_search(const PathfindingSystem& system, bool cleared, engine::Vec2 goal) {
  engine::log::set_filter("mechanics_core::monster::pathing=debug");
  engine::log::CaptureSink log;
  auto path = cleared ? system.find_path_with_padding_in_map("arena", kStart, goal, 0.0f)
                      : system.find_path_in_map("arena", kStart, goal);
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

void search(benchmark::State& bench, const PathfindingSystem& system, bool cleared, engine::Vec2 goal) {
  engine::log::set_filter("off");
  std::size_t points = 0;
  for (auto _ : bench) {
    auto path = cleared ? system.find_path_with_padding_in_map("arena", kStart, goal, 0.0f)
                        : system.find_path_in_map("arena", kStart, goal);
    points = path ? path->size() : 0;
    benchmark::DoNotOptimize(path);
  }
  bench.counters["waypoints"] = static_cast<double>(points);
  if (auto cells = cells_of_search(system, cleared, goal)) bench.counters["cells"] = static_cast<double>(*cells);
}

void route_round_a_wall(benchmark::State& bench) { search(bench, arena(), false, kAroundTheWall); }
void route_round_a_wall_cleared(benchmark::State& bench) { search(bench, arena(), true, kAroundTheWall); }

// The pocket opened by the gap whose reachable search expands the most cells (the cleared search
// keeps a cell from walls: its gap is wider).
void worst_reachable(benchmark::State& bench, bool cleared) {
  const float gap = cleared ? 80.0f : 48.0f;
  std::optional<float> worst_gap;
  std::size_t most = 0;
  for (float x = 952.0f; x <= 1128.0f; x += 8.0f) {
    const std::optional<std::size_t> cells = cells_of_search(arena(x, gap), cleared, kInsideThePocket);
    if (cells && *cells > most) {
      most = *cells;
      worst_gap = x;
    }
  }
  if (!worst_gap) {
    bench.SkipWithError("no gap lets the search into the pocket");
    return;
  }
  search(bench, arena(worst_gap, gap), cleared, kInsideThePocket);
}
void worst_reachable_goal(benchmark::State& bench) { worst_reachable(bench, false); }
void worst_reachable_goal_cleared(benchmark::State& bench) { worst_reachable(bench, true); }

BENCHMARK(route_round_a_wall)->Unit(benchmark::kMicrosecond);
BENCHMARK(route_round_a_wall_cleared)->Unit(benchmark::kMicrosecond);
BENCHMARK(worst_reachable_goal)->Unit(benchmark::kMicrosecond);
BENCHMARK(worst_reachable_goal_cleared)->Unit(benchmark::kMicrosecond);

}  // namespace
