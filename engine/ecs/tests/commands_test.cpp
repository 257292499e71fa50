/*
 * Checks that work queued through Commands takes effect once the system has finished, in issue
 * order, and that parent and child links stay consistent when entities are despawned or moved. The
 * Commands tests queue work inside systems handed to run_once, which returns with that work
 * applied, so they can compare what a system saw while running with what the world holds
 * afterwards. The Hierarchy tests call World directly and see each step at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

namespace engine {
namespace {

struct Dead {};
struct Collider {
  int shape = 0;
};
struct RespawnTimer {
  float left = 0;
};
struct Marker {
  int value = 0;
};
struct TimedEffects {
  std::vector<std::string> effects;
};

// Runs the functions once, as one schedule run (commands applied at its end).
template <class... F>
void run_once(World& world, F&&... systems) {
  Schedule schedule("test");
  schedule.add(group(std::forward<F>(systems)...));
  schedule.run(world);
}

// Acceptance 8: queued in one system, applied in issue order after it.
TEST(Commands, ApplyInIssueOrderAndSpawnsAreSeenOnlyAfterwards) {
  World world;
  Entity target = world.spawn(Dead{}, RespawnTimer{3}, Collider{1});
  std::vector<std::string> trace;
  Entity spawned;
  std::size_t seen_by_own_query = 0;
  run_once(world, [&](Commands commands, Query<Entity, const Marker&> markers) {
    commands.entity(target).remove<Dead>();
    // A function queued with add() sees the world as it stands at its place in the queue, so each
    // of these records the effect of the command just before it. They hold references to the
    // test's locals, which is sound because the queue is applied before run_once returns.
    commands.add([&](World& w) { trace.push_back(w.has<Dead>(target) ? "dead" : "alive"); });
    commands.entity(target).insert(Collider{2});
    commands.add([&](World& w) { trace.push_back("collider " + std::to_string(w.get<Collider>(target)->shape)); });
    commands.entity(target).remove<RespawnTimer>();
    commands.add([&](World& w) { trace.push_back(w.has<RespawnTimer>(target) ? "timer" : "no timer"); });
    spawned = commands.spawn(Marker{1}).id();  // the id exists before the spawn applies
    commands.entity(spawned).insert(Collider{3});
    commands.add([&](World& w) { trace.push_back(w.contains(spawned) ? "spawned" : "missing"); });
    // Counted while the spawn is still queued. The target carries no Marker either, so the query
    // has nothing to match and gives 0.
    seen_by_own_query = markers.count();
  });
  EXPECT_EQ(trace, (std::vector<std::string>{"alive", "collider 2", "no timer", "spawned"}));
  EXPECT_EQ(seen_by_own_query, 0u);
  EXPECT_EQ(world.get<Marker>(spawned)->value, 1);
  EXPECT_EQ(world.get<Collider>(spawned)->shape, 3);
  EXPECT_EQ(world.get<Collider>(target)->shape, 2);
}

// Acceptance 9: commands on vanished entities do nothing, quietly.
TEST(Commands, DeadTargetsAreDroppedSilently) {
  log::set_filter("trace");
  log::CaptureSink capture;
  World world;
  Entity root = world.spawn(Marker{0});
  Entity child = world.spawn(Marker{1});
  Entity grandchild = world.spawn(Marker{2});
  Entity other_root = world.spawn(Marker{3});
  Entity other_child = world.spawn(Marker{4});
  world.add_child(root, child);
  world.add_child(child, grandchild);
  world.add_child(other_root, other_child);
  Entity gone = world.spawn(Marker{5});

  run_once(world, [&](Commands commands) {
    commands.entity(gone).despawn();
    // By the time this applies, the command before it has made the handle stale, so this despawn
    // and the insert after it both meet an entity that no longer exists.
    commands.entity(gone).despawn();
    commands.entity(gone).insert(Collider{});
    commands.entity(root).despawn_recursive();
    commands.entity(grandchild).insert(Collider{});  // already gone with its grandparent
    // Index 999 was never handed out: this world has spawned only six entities.
    commands.entity(Entity{999, 1}).remove<Marker>();
  });
  EXPECT_FALSE(world.contains(root));
  EXPECT_FALSE(world.contains(child));
  EXPECT_FALSE(world.contains(grandchild));
  EXPECT_TRUE(world.contains(other_root));
  EXPECT_EQ(world.get<Parent>(other_child)->entity, other_root);
  EXPECT_EQ(world.get<Children>(other_root)->entities, std::vector<Entity>{other_child});
  EXPECT_TRUE(capture.messages(log::Level::Warn).empty());
  EXPECT_TRUE(capture.messages(log::Level::Error).empty());
  log::set_filter("info");
}

// Acceptance 10: accumulation decided when the commands apply.
TEST(Commands, AccumulatingInsertsKeepEveryItemInOrder) {
  World world;
  Entity target = world.spawn(Marker{});
  run_once(world, [&](Commands commands) {
    for (const char* effect : {"burn", "slow"}) {
      // The effect pointer is captured by value because the function runs after the loop has
      // ended. The first call finds no list and starts one with "burn"; the second finds that list
      // and appends "slow".
      commands.entity(target).modify_or_insert<TimedEffects>([effect](TimedEffects& list) { list.effects.push_back(effect); });
    }
  });
  EXPECT_EQ(world.get<TimedEffects>(target)->effects, (std::vector<std::string>{"burn", "slow"}));

  // Remove-if-empty queued before an append: at apply time the list is not empty, so it stays.
  world.insert(target, TimedEffects{});
  run_once(world, [&](Commands commands) {
    commands.entity(target).remove_if<TimedEffects>([](const TimedEffects& l) { return l.effects.empty(); });
    // modify_or_insert does not need a list to be present: whether or not the command before it
    // took the empty one away, the entity ends up with a list holding just "stun".
    commands.entity(target).modify_or_insert<TimedEffects>([](TimedEffects& l) { l.effects.push_back("stun"); });
  });
  ASSERT_TRUE(world.has<TimedEffects>(target));
  EXPECT_EQ(world.get<TimedEffects>(target)->effects, std::vector<std::string>{"stun"});

  // In the other order the empty list goes.
  world.insert(target, TimedEffects{});
  run_once(world, [&](Commands commands) {
    commands.entity(target).remove_if<TimedEffects>([](const TimedEffects& l) { return l.effects.empty(); });
  });
  EXPECT_FALSE(world.has<TimedEffects>(target));
}

TEST(Commands, ResourcesReplaceOnlyWhenApplied) {
  World world;
  world.insert_resource(Marker{1});
  int seen_in_run = 0;
  run_once(world, [&](Commands commands, Res<Marker> marker) {
    commands.insert_resource(Marker{2});
    // No Collider resource exists, so this stores 7. The Marker line after it applies when the 2
    // is already in place, and so does not bring in its 3.
    commands.init_resource(Collider{7});
    commands.init_resource(Marker{3});  // present by then: kept
    seen_in_run = marker->value;
  });
  EXPECT_EQ(seen_in_run, 1);
  EXPECT_EQ(world.resource<Marker>().value, 2);
  EXPECT_EQ(world.resource<Collider>().shape, 7);
  run_once(world, [](Commands commands) { commands.remove_resource<Marker>(); });
  EXPECT_FALSE(world.has_resource<Marker>());
}

TEST(Hierarchy, PlainDespawnLeavesChildrenAsRoots) {
  World world;
  Entity parent = world.spawn(Marker{});
  Entity a = world.spawn(Marker{});
  Entity b = world.spawn(Marker{});
  world.add_child(parent, a);
  world.add_child(parent, b);
  EXPECT_EQ(world.get<Children>(parent)->first(), a);
  world.despawn(parent);
  EXPECT_TRUE(world.contains(a));
  EXPECT_FALSE(world.has<Parent>(a));
  EXPECT_FALSE(world.has<Parent>(b));
}

TEST(Hierarchy, ReparentingMovesTheChildAndCyclesAreRefused) {
  World world;
  Entity a = world.spawn(Marker{});
  Entity b = world.spawn(Marker{});
  Entity c = world.spawn(Marker{});
  world.add_child(a, c);
  world.add_child(b, c);
  EXPECT_FALSE(world.has<Children>(a));  // emptied, so removed
  EXPECT_EQ(world.get<Parent>(c)->entity, b);
  // After the move c sits under b, and this puts a under c, giving b, c, a from the top down.
  // Making b a child of a would close a ring, so add_child returns false and b stays without a
  // Parent.
  world.add_child(c, a);
  EXPECT_FALSE(world.add_child(a, b));  // b is a's grandparent
  EXPECT_FALSE(world.has<Parent>(b));
  // Despawning a child unlinks it from its parent.
  world.despawn(a);
  // a was c's only child, so c loses its Children component rather than keeping an empty one.
  EXPECT_FALSE(world.has<Children>(c));
}

}  // namespace
}  // namespace engine
