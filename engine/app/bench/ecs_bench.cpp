// The engine's hot paths: walking components, a join of a small storage with a large one,
// spawning and despawning through commands, a fixed step where nothing has work, a pass of many
// small systems (the cost per system run), event traffic, and the memory an entity with two
// components takes.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <utility>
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

// A join of a small storage with a large one: 100,000 entities have a position, every 100th a
// velocity too. The walk visits the 1,000 with both, whichever term comes first.
constexpr int kJoinEvery = 100;
template <class Q>
void sparse_join(benchmark::State& state) {
  World world;
  for (int i = 0; i < kEntities; ++i) {
    const Entity e = world.spawn(Position{});
    if (i % kJoinEvery == 0) world.insert(e, Velocity{static_cast<float>(i), 1});
  }
  Tick tick = world.increment_change_tick();
  Q query(world, {tick, tick + 1});
  for (auto _ : state) {
    for (auto item : query) {
      auto& [a, b] = item;
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(a)>, Velocity>) {
        b->x += a.dx;
      } else {
        a->x += b.dx;
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_match"] =
      benchmark::Counter(static_cast<double>(kEntities / kJoinEvery) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_SparseJoinSmallFirst(benchmark::State& state) { sparse_join<Query<const Velocity&, Position&>>(state); }
void BM_SparseJoinLargeFirst(benchmark::State& state) { sparse_join<Query<Position&, const Velocity&>>(state); }
BENCHMARK(BM_SparseJoinSmallFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SparseJoinLargeFirst)->Unit(benchmark::kMicrosecond);

// The same join as packed arrays that already hold exactly the matching pairs side by side (what
// an ECS that groups its storages walks): the floor for the walk.
void BM_BaselinePackedJoin(benchmark::State& state) {
  std::vector<Velocity> velocities;
  std::vector<Position> positions;
  for (int i = 0; i < kEntities; i += kJoinEvery) {
    velocities.push_back({static_cast<float>(i), 1});
    positions.push_back({});
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < velocities.size(); ++i) positions[i].x += velocities[i].dx;
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_match"] =
      benchmark::Counter(static_cast<double>(velocities.size()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaselinePackedJoin)->Unit(benchmark::kMicrosecond);

// Heap bytes in use (glibc's count), for the memory benchmarks.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

// 100,000 entities with a position and a velocity: the heap the world takes for them, per entity
// (what the vectors reserve included). With other component types in the world (each on one
// entity), as a game has dozens.
template <int N>
struct Other {
  int value = 0;
};
template <int... N>
void spawn_others(World& world, std::integer_sequence<int, N...>) {
  (world.spawn(Other<N>{}), ...);
}
template <int Others>
void memory_per_entity(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto world = std::make_unique<World>();
    spawn_others(*world, std::make_integer_sequence<int, Others>{});
    for (int i = 0; i < kEntities; ++i) world->spawn(Position{}, Velocity{});
    // A query over both, as systems make them (the storages in walking order).
    Query<const Position&, const Velocity&> both(*world);
    benchmark::DoNotOptimize(both.count());
    state.counters["bytes_per_entity"] = static_cast<double>(heap_in_use() - before) / kEntities;
  }
}
void BM_MemoryTwoComponents(benchmark::State& state) { memory_per_entity<0>(state); }
void BM_MemoryTwoComponentsAmongSixtyTypes(benchmark::State& state) { memory_per_entity<60>(state); }
BENCHMARK(BM_MemoryTwoComponents)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryTwoComponentsAmongSixtyTypes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same entities in a typical sparse-set layout, grown the same way: an entity storage and one
// storage per component, each a packed array of 32-bit entities (index and version), the values
// beside it, and a sparse array in pages of 4,096 entries made only where entities are.
void BM_BaselineSparseSetMemory(benchmark::State& state) {
  struct Set {
    std::vector<std::unique_ptr<uint32_t[]>> pages;
    std::vector<uint32_t> packed;
    void add(uint32_t entity) {
      const uint32_t page = entity / 4096;
      if (page >= pages.size()) pages.resize(page + 1);
      if (!pages[page]) {
        pages[page] = std::make_unique<uint32_t[]>(4096);
        std::fill_n(pages[page].get(), 4096, UINT32_MAX);
      }
      pages[page][entity % 4096] = static_cast<uint32_t>(packed.size());
      packed.push_back(entity);
    }
  };
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto entities = std::make_unique<Set>();
    auto position_set = std::make_unique<Set>();
    auto velocity_set = std::make_unique<Set>();
    auto positions = std::make_unique<std::vector<Position>>();
    auto velocities = std::make_unique<std::vector<Velocity>>();
    for (uint32_t i = 0; i < kEntities; ++i) {
      entities->add(i);
      position_set->add(i);
      positions->push_back({});
      velocity_set->add(i);
      velocities->push_back({});
    }
    state.counters["bytes_per_entity"] = static_cast<double>(heap_in_use() - before) / kEntities;
  }
}
BENCHMARK(BM_BaselineSparseSetMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// The fixed cost of running a system: one pass of 200 small systems that each take a resource,
// a query over a few entities, commands and an event reader, as the game's per-frame systems do;
// half of them run under one shared kind of condition (a phase check), as a plugin's systems do.
// The work inside is a handful of entities, so the figure is the engine's cost per system run.
struct Tuning {
  float scale = 1;
};
struct Phase {
  int value = 1;
};
struct Hit {
  uint32_t target = 0;
};
template <int N>
struct Tag {};
template <int N>
void small_system(Res<Tuning> tuning, Query<const Velocity&, Position&, With<Tag<N % 8>>> movers, Commands commands,
                  EventReader<Hit> hits) {
  for (auto [velocity, position] : movers) position->x += velocity.dx * tuning->scale;
  for (const Hit& hit : hits.read()) {
    if (hit.target == N) commands.spawn(Health{});
  }
}
bool hunting(Res<Phase> phase) { return phase->value == 1; }

template <int... N>
void add_small(Schedule& schedule, std::integer_sequence<int, N...>) {
  (schedule.add(small_system<N>), ...);
  (schedule.add(system(small_system<N + 100>).run_if(hunting)), ...);
}
template <int... N>
void tag_entities(World& world, std::integer_sequence<int, N...>) {
  for (int i = 0; i < 4; ++i) (world.spawn(Position{}, Velocity{}, Tag<N>{}), ...);
}

void BM_SmallSystems(benchmark::State& state) {
  World world;
  add_event<Hit>(world);
  world.insert_resource(Tuning{});
  world.insert_resource(Phase{});
  for (int i = 0; i < 1000; ++i) world.spawn(Position{}, Health{});
  tag_entities(world, std::make_integer_sequence<int, 8>{});
  Schedule schedule("Update");
  add_small(schedule, std::make_integer_sequence<int, 100>{});
  schedule.initialize(world);
  for (auto _ : state) schedule.run(world);
  state.counters["ns_per_system"] =
      benchmark::Counter(static_cast<double>(schedule.size()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SmallSystems)->Unit(benchmark::kMicrosecond);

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
