// The engine's hot paths: walking components, spawning and despawning through commands, a fixed
// step where nothing has work, and event traffic.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/ecs/ecs.hpp"

namespace engine {
namespace {

struct Position {
  float x = 0, y = 0;
};
struct Velocity {
  float dx = 1, dy = 1;
};
struct Health {
  int value = 100;
};

constexpr int kEntities = 100'000;

// Read one component, write the other through Mut (which marks it changed).
void BM_QueryReadWrite(benchmark::State& state) {
  World world;
  for (int i = 0; i < kEntities; ++i) world.spawn(Position{}, Velocity{static_cast<float>(i), 1});
  Tick tick = world.increment_change_tick();
  Query<const Velocity&, Position&> movers(world, {tick, tick + 1});
  for (auto _ : state) {
    for (auto [velocity, position] : movers) {
      position->x += velocity.dx;
      position->y += velocity.dy;
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_entity"] =
      benchmark::Counter(static_cast<double>(kEntities) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueryReadWrite)->Unit(benchmark::kMicrosecond);

// The same walk writing without change marks: how much of the cost the marks are.
void BM_QueryReadWriteUnmarked(benchmark::State& state) {
  World world;
  for (int i = 0; i < kEntities; ++i) world.spawn(Position{}, Velocity{static_cast<float>(i), 1});
  Tick tick = world.increment_change_tick();
  Query<const Velocity&, Position&> movers(world, {tick, tick + 1});
  for (auto _ : state) {
    for (auto [velocity, position] : movers) {
      Position& p = position.bypass_change_detection();
      p.x += velocity.dx;
      p.y += velocity.dy;
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_entity"] =
      benchmark::Counter(static_cast<double>(kEntities) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueryReadWriteUnmarked)->Unit(benchmark::kMicrosecond);

// The same work as a plain hand-written sparse set: walk the dense velocities, find each
// position through the sparse array.
void BM_BaselineSparseSet(benchmark::State& state) {
  struct Dense {
    std::vector<uint32_t> entities;
    std::vector<uint32_t> sparse;
  };
  Dense velocity_set, position_set;
  std::vector<Velocity> velocities;
  std::vector<Position> positions;
  for (uint32_t i = 0; i < kEntities; ++i) {
    velocity_set.entities.push_back(i);
    velocity_set.sparse.push_back(i);
    velocities.push_back({static_cast<float>(i), 1});
    position_set.entities.push_back(i);
    position_set.sparse.push_back(i);
    positions.push_back({});
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < velocities.size(); ++i) {
      uint32_t entity = velocity_set.entities[i];
      if (entity >= position_set.sparse.size()) continue;
      uint32_t slot = position_set.sparse[entity];
      if (slot == UINT32_MAX) continue;
      Position& p = positions[slot];
      p.x += velocities[i].dx;
      p.y += velocities[i].dy;
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_entity"] =
      benchmark::Counter(static_cast<double>(kEntities) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaselineSparseSet)->Unit(benchmark::kMicrosecond);

// 100,000 spawns with three components, then 100,000 despawns, each batch through commands.
void BM_SpawnDespawnCommands(benchmark::State& state) {
  World world;
  CommandQueue queue;
  std::vector<Entity> spawned(kEntities);
  for (auto _ : state) {
    Commands commands(queue, world);
    for (int i = 0; i < kEntities; ++i) spawned[i] = commands.spawn(Position{}, Velocity{}, Health{}).id();
    queue.apply(world);
    for (Entity e : spawned) commands.entity(e).despawn();
    queue.apply(world);
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_SpawnDespawnCommands)->Unit(benchmark::kMillisecond);

// One fixed step of 150 systems that find nothing to do: half query components no entity has,
// half have a false condition.
template <int N>
struct Absent {
  int value = 0;
};
template <int N>
void idle_system(Query<const Absent<N>&, Position&> query) {
  for (auto [absent, position] : query) position->x += static_cast<float>(absent.value);
}
struct Enabled {
  bool value = false;
};
bool enabled(Res<Enabled> flag) { return flag->value; }
template <int N>
void gated_system(Commands commands, ResMut<Health>) { commands.spawn(Absent<N>{}); }

template <int... N>
void add_idle(Schedule& schedule, std::integer_sequence<int, N...>) {
  (schedule.add(idle_system<N>), ...);
  (schedule.add(system(gated_system<N>).run_if(enabled)), ...);
}

void BM_IdleFixedStep(benchmark::State& state) {
  World world;
  world.insert_resource(Enabled{false});
  world.insert_resource(Health{});
  for (int i = 0; i < 1000; ++i) world.spawn(Position{}, Velocity{});
  Schedule schedule("FixedUpdate");
  add_idle(schedule, std::make_integer_sequence<int, 75>{});
  schedule.initialize(world);
  for (auto _ : state) schedule.run(world);
  state.counters["systems"] = static_cast<double>(schedule.size());
}
BENCHMARK(BM_IdleFixedStep)->Unit(benchmark::kMicrosecond);

// 1,000,000 small events written, then read by two readers, then aged out.
void BM_EventsTwoReaders(benchmark::State& state) {
  struct Hit {
    uint32_t target;
    float amount;
  };
  constexpr int kEvents = 1'000'000;
  Events<Hit> events;
  auto first = events.add_cursor();
  auto second = events.add_cursor();
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) events.send({static_cast<uint32_t>(i), 1.0f});
    float sum = 0;
    for (auto* cursor : {first.get(), second.get()}) {
      EventReader<Hit> reader(events, *cursor);
      for (const Hit& hit : reader.read()) sum += hit.amount;
    }
    benchmark::DoNotOptimize(sum);
    events.update();
    events.update();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventsTwoReaders)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine
