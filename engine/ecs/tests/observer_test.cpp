/*
 * Checks how triggered events reach observers: which ones run, in what order, and when their
 * commands take effect. The fixture keeps a Trace resource in the world, and observers and systems
 * append lines to it, so the expected text shows the order of the calls. A trigger made on the
 * world runs its observers before returning, while one issued through Commands waits until the
 * system has finished.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

namespace engine {
namespace {

struct ClientConnected {
  uint64_t client = 0;
};
struct Reply {
  int status = 0;
};
struct Trace {
  std::vector<std::string> lines;
};
struct Greeted {};

class ObserverTest : public ::testing::Test {
 protected:
  void SetUp() override { world.insert_resource(Trace{}); }
  const std::vector<std::string>& trace() { return world.resource<Trace>().lines; }
  World world;
};

// Acceptance 20 (OB1-OB4).
TEST_F(ObserverTest, GlobalObserversRunInRegistrationOrder) {
  add_observer(world, [](Trigger<ClientConnected> t, ResMut<Trace> trace) { trace->lines.push_back("first " + std::to_string(t->client)); });
  add_observer(world, [](Trigger<ClientConnected> t, ResMut<Trace> trace) { trace->lines.push_back("second " + std::to_string(t->client)); });
  world.trigger(ClientConnected{7});
  EXPECT_EQ(trace(), (std::vector<std::string>{"first 7", "second 7"}));
}

TEST_F(ObserverTest, EntityObserversHearOnlyTheirEntityWithCapturedData) {
  Entity a = world.spawn();
  Entity b = world.spawn();
  Schedule setup("setup");
  setup.add([&](Commands commands) {
    for (auto [entity, slot] : {std::pair{a, 1}, std::pair{b, 2}}) {
      // The slot number is captured by value because the observer outlives this loop. It is
      // attached when the setup run applies its commands, so the triggers below have to come after
      // that run.
      commands.entity(entity).observe([slot](Trigger<Reply> reply, ResMut<Trace> trace) {
        trace->lines.push_back(fmt::format("slot {} status {} on {}", slot, reply->status, reply.target()));
      });
    }
  });
  setup.run(world);
  world.trigger_targets(Reply{200}, b);
  EXPECT_EQ(trace(), std::vector<std::string>{fmt::format("slot 2 status 200 on {}", b)});
  world.trigger(Reply{500});  // global: no entity observer hears it
  EXPECT_EQ(trace().size(), 1u);
}

TEST_F(ObserverTest, TriggerOnDespawnedEntityIsDroppedWithDebugLine) {
  log::set_filter("debug");
  log::CaptureSink capture;
  int runs = 0;
  // Both observers count into one variable, so zero runs shows that a dead target silences this
  // global observer as well as the entity's own. The single debug line expected below is for the
  // trigger, not one per observer.
  add_observer(world, [&](Trigger<Reply>) { ++runs; });
  Entity e = world.spawn();
  world.add_entity_observer(e, make_observer([&](Trigger<Reply>) { ++runs; }));
  world.despawn(e);
  world.trigger_targets(Reply{1}, e);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(capture.messages(log::Level::Debug, "engine::ecs").size(), 1u);
  log::set_filter("info");
}

TEST_F(ObserverTest, ObserverCommandsApplyAsSoonAsItReturns) {
  add_observer(world, [](Trigger<ClientConnected>, Commands commands) { commands.spawn(Greeted{}); });
  add_observer(world, [](Trigger<ClientConnected>, Query<const Greeted&> greeted, ResMut<Trace> trace) {
    trace->lines.push_back("sees " + std::to_string(greeted.count()));
  });
  // A system triggers (deferred); the next element of the chain sees the observer's spawn.
  Schedule schedule("schedule");
  schedule.add(chain([](Commands commands, ResMut<Trace> trace) {
                       // This only queues the trigger, so "queued" is traced first. The first
                       // observer's spawn is applied before the second observer runs, which
                       // therefore counts 1, and all of it is done before the chain's next system
                       // starts.
                       commands.trigger(ClientConnected{1});
                       trace->lines.push_back("queued");
                     },
                     [](Query<const Greeted&> greeted, ResMut<Trace> trace) {
                       trace->lines.push_back("next system sees " + std::to_string(greeted.count()));
                     }));
  schedule.run(world);
  EXPECT_EQ(trace(), (std::vector<std::string>{"queued", "sees 1", "next system sees 1"}));
}

TEST_F(ObserverTest, ObserverMayDespawnItsOwnEntity) {
  Entity request = world.spawn();
  world.add_entity_observer(request, make_observer([](Trigger<Reply> reply, Commands commands) {
                              // Applied after the observer has returned, so the entity is still
                              // there while its own observer runs.
                              commands.entity(reply.target()).despawn();
                            }));
  world.trigger_targets(Reply{200}, request);
  EXPECT_FALSE(world.contains(request));
}

// Once one of an entity's observers has despawned it, the rest of them do not run for the dead
// entity.
TEST_F(ObserverTest, ObserversAfterTheOneThatDespawnedTheirEntityDoNotRun) {
  Entity request = world.spawn();
  world.add_entity_observer(request, make_observer([](Trigger<Reply> reply, ResMut<Trace> trace, Commands commands) {
                              trace->lines.push_back("first");
                              commands.entity(reply.target()).despawn();
                            }));
  world.add_entity_observer(request, make_observer([](Trigger<Reply>, ResMut<Trace> trace) { trace->lines.push_back("second"); }));
  world.trigger_targets(Reply{200}, request);
  EXPECT_EQ(trace(), std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace engine
