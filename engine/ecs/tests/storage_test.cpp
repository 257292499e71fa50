#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/ecs/ecs.hpp"

namespace engine {
namespace {

struct Health {
  int value = 0;
};
struct Dead {};

std::vector<Entity> walk(World& world, auto query) {
  std::vector<Entity> out;
  for (Entity e : query) out.push_back(e);
  (void)world;
  return out;
}

TEST(Storage, InsertsOnOlderEntitiesIterateInSpawnOrder) {
  World world;
  std::vector<Entity> e;
  for (int i = 0; i < 6; ++i) e.push_back(world.spawn(Health{i}));
  // Newest first, then the middle: the storage must still walk oldest first.
  for (int i : {5, 2, 0, 3}) world.insert(e[i], Dead{});
  EXPECT_EQ(walk(world, Query<Entity, With<Dead>>(world)), (std::vector<Entity>{e[0], e[2], e[3], e[5]}));
  // Removing and re-adding keeps the entity's place: order is the spawn order, not insertion order.
  world.remove<Dead>(e[2]);
  world.insert(e[2], Dead{});
  EXPECT_EQ(walk(world, Query<Entity, With<Dead>>(world)), (std::vector<Entity>{e[0], e[2], e[3], e[5]}));
}

TEST(Storage, TombstonesAreSkippedAndCompactedWithoutReordering) {
  World world;
  std::vector<Entity> e;
  for (int i = 0; i < 300; ++i) e.push_back(world.spawn(Health{i}));
  std::vector<Entity> expected;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) {
      world.despawn(e[i]);
    } else if (i % 3 == 1) {
      world.remove<Health>(e[i]);
    } else {
      expected.push_back(e[i]);
    }
  }
  std::vector<Entity> seen;
  std::vector<int> values;
  for (auto [entity, health] : Query<Entity, const Health&>(world)) {
    seen.push_back(entity);
    values.push_back(health.value);
  }
  EXPECT_EQ(seen, expected);
  for (std::size_t k = 0; k < values.size(); ++k) EXPECT_EQ(values[k], static_cast<int>(3 * k + 2));
  // Lookups by entity still find the right values after compaction.
  for (int i = 2; i < 300; i += 3) ASSERT_EQ(world.get<Health>(e[i])->value, i);
  for (int i = 1; i < 300; i += 3) EXPECT_EQ(world.get<Health>(e[i]), nullptr);
}

TEST(Storage, ReusedIndexesComeLast) {
  World world;
  Entity a = world.spawn(Health{1});
  Entity b = world.spawn(Health{2});
  Entity c = world.spawn(Health{3});
  world.despawn(a);
  Entity d = world.spawn(Health{4});
  ASSERT_EQ(d.index, a.index);
  EXPECT_EQ(walk(world, Query<Entity, With<Health>>(world)), (std::vector<Entity>{b, c, d}));
  EXPECT_EQ(walk(world, Query<Entity>(world)), (std::vector<Entity>{b, c, d}));
}

TEST(Storage, RemovedValueIsReleasedAtOnce) {
  struct Handle {
    std::shared_ptr<int> shared;
  };
  World world;
  auto shared = std::make_shared<int>(1);
  Entity first = world.spawn(Handle{shared});
  world.spawn(Handle{shared});  // keeps `first` out of the last slot: a tombstone, not a pop
  ASSERT_EQ(shared.use_count(), 3);
  world.remove<Handle>(first);
  EXPECT_EQ(shared.use_count(), 2);
}

TEST(Storage, InsertReplacesTheValue) {
  World world;
  Entity e = world.spawn(Health{1});
  world.insert(e, Health{7});
  EXPECT_EQ(world.get<Health>(e)->value, 7);
  EXPECT_EQ(Query<const Health&>(world).count(), 1u);
}

// Acceptance 19: e1..e4; e1 marked Dead, e2 stripped, e3 despawned, e5 spawned on e3's index.
TEST(Storage, EntitiesKeepSpawnOrderThroughChanges) {
  World world;
  Entity e1 = world.spawn(Health{1});
  Entity e2 = world.spawn(Health{2});
  Entity e3 = world.spawn(Health{3});
  Entity e4 = world.spawn(Health{4});
  world.insert(e1, Dead{});
  world.remove<Health>(e2);
  world.despawn(e3);
  Entity e5 = world.spawn(Health{5});
  ASSERT_EQ(e5.index, e3.index);
  EXPECT_EQ(walk(world, Query<Entity>(world)), (std::vector<Entity>{e1, e2, e4, e5}));
  EXPECT_EQ(walk(world, Query<Entity, With<Health>>(world)), (std::vector<Entity>{e1, e4, e5}));
  EXPECT_FALSE(world.contains(e3));
  EXPECT_FALSE(Query<Entity>(world).get(e3).has_value());
  EXPECT_EQ(e5.to_bits(), 2 * (uint64_t{1} << 32) + e3.index);
}

// Against a plain model: after any mix of spawns, inserts, removals and despawns, a walk gives the
// holders in spawn order and lookups agree.
TEST(Storage, RandomChangesKeepSpawnOrderAndLookups) {
  World world;
  std::mt19937 rng(12345);
  std::vector<Entity> spawned;  // in spawn order, despawned ones included
  std::map<Entity, int> model;  // entity -> Health value, for holders
  for (int step = 0; step < 5000; ++step) {
    int op = static_cast<int>(rng() % 10);
    if (op < 3 || spawned.empty()) {
      spawned.push_back(world.spawn());
    } else {
      Entity e = spawned[rng() % spawned.size()];
      if (op < 6) {
        int value = static_cast<int>(rng() % 1000);
        if (world.insert(e, Health{value})) model[e] = value;
      } else if (op < 8) {
        world.remove<Health>(e);
        model.erase(e);
      } else {
        world.despawn(e);
        model.erase(e);
      }
    }
    if (step % 97 == 0) {
      std::vector<Entity> expected;
      for (Entity e : spawned) {
        if (model.count(e)) expected.push_back(e);
      }
      std::vector<Entity> walked;
      for (auto [e, health] : Query<Entity, const Health&>(world)) {
        walked.push_back(e);
        ASSERT_EQ(health.value, model.at(e));
      }
      ASSERT_EQ(walked, expected) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace engine
