// One fixed step of the collision stage, detection then resolution, for 10, 100 and 1,000
// colliders on one map: players and monsters (capsules), walls (static rectangles and pillars),
// ground items (sensor circles) and flying spells (sensor circles), spread over a 2,368-unit map.
// AmongWalls: what a live match holds, 300 walls and a few dozen of the others.

#include "core/collisions/systems.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using mechanics_core::collisions::Collider;
using mechanics_core::collisions::ColliderShape;
using mechanics_core::collisions::CollisionEvent;
using mechanics_core::collisions::Static;

float spread(uint32_t i, uint32_t salt) {
  uint32_t h = (i + 1) * 0x9E3779B1u ^ salt * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return static_cast<float>(h % 23680u) / 10.0f - 1184.0f;
}

void spawn_map(engine::World& world) {
  mechanics_core::map::Map map;
  map.name = "bo_grass.tmx";
  map.min_x = map.min_y = -1184.0f;
  map.width = map.height = 2368.0f;
  world.spawn(map);
}

// Kinds 0 and 1 are walls, the others players, monsters, spells and ground items.
void spawn_kind(engine::World& world, int kind, uint32_t i) {
  const engine::Transform at = engine::Transform::from_xyz(spread(i, 1), spread(i, 2), 10.0f);
  switch (kind) {
    case 0: world.spawn(Collider{ColliderShape::Rectangle{{64, 16}}, 0x10, 0x07, false}, at, Static{}); break;
    case 1: world.spawn(Collider{ColliderShape::Circle{18.5f}, 0x10, 0x07, false}, at, Static{}); break;
    case 2: world.spawn(Collider{ColliderShape::Circle{10}, 0x100, 0x119, true}, at); break;
    case 3: world.spawn(Collider{ColliderShape::Circle{12}, 0x04, 0x1B, true}, at); break;
    case 4:
    case 5: world.spawn(Collider{ColliderShape::Capsule{18, 14}, 0x02, 0x1B, false}, at); break;
    default: world.spawn(Collider{ColliderShape::Capsule{20, 15}, 0x01, 0x1B, false}, at); break;
  }
}

void populate(engine::World& world, int count) {
  spawn_map(world);
  for (int k = 0; k < count; ++k) spawn_kind(world, k % 10, static_cast<uint32_t>(k));
}

// The walls first, then the others (the kinds after the walls in turn).
void populate_among_walls(engine::World& world, int walls, int others) {
  spawn_map(world);
  for (int k = 0; k < walls + others; ++k) spawn_kind(world, k < walls ? k % 2 : 2 + (k - walls) % 8, static_cast<uint32_t>(k));
}

void run_steps(benchmark::State& state, engine::World& world, int count) {
  engine::Schedule step("FixedUpdate");
  using namespace mechanics_core::collisions;
  step.add(engine::chain(detect_collisions, resolve_collisions));
  step.initialize(world);
  std::size_t events = 0;
  for (auto _ : state) {
    const uint64_t before = world.resource<engine::Events<CollisionEvent>>().end_id();
    step.run(world);
    events += world.resource<engine::Events<CollisionEvent>>().end_id() - before;
    engine::update_events(world);
  }
  state.SetComplexityN(count);
  state.counters["events_per_step"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}

void AmongWalls(benchmark::State& state) {
  engine::World world;
  engine::add_event<CollisionEvent>(world);
  populate_among_walls(world, 300, static_cast<int>(state.range(0)));
  run_steps(state, world, static_cast<int>(state.range(0)));
}

BENCHMARK(AmongWalls)->Arg(50);

void DetectAndResolve(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  engine::World world;
  engine::add_event<CollisionEvent>(world);
  populate(world, count);
  run_steps(state, world, count);
}

BENCHMARK(DetectAndResolve)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oNSquared);

}  // namespace
