/*
 * Exercises event queues, the readers that walk them and the logs of removed components. A queue
 * keeps an event through one update and drops it at the second, unless the queue is retained and a
 * registered cursor has yet to read it. A reader's place is kept in a cursor, so readers with
 * separate cursors do not take events from each other. Some tests drive a queue directly, others
 * go through World or through systems in a Schedule; updates are called explicitly, as running
 * these schedules does not age the queues.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

namespace engine {
namespace {

struct Hit {
  int id = 0;
};
struct Ping {};
struct Log {
  std::vector<int> seen;
};

// Reads what is left for this cursor and moves the cursor past it. The reader works on the
// caller's variable, so a later call with the same cursor yields only newer events.
std::vector<int> drain(Events<Hit>& events, uint64_t& cursor) {
  std::vector<int> ids;
  EventReader<Hit> reader(events, cursor);
  for (const Hit& hit : reader.read()) ids.push_back(hit.id);
  return ids;
}

TEST(Events, ReaderStopsMidwayAndResumes) {
  Events<Hit> events;
  for (int i = 1; i <= 5; ++i) events.send({i});
  uint64_t cursor = 0;
  EventReader<Hit> reader(events, cursor);
  EXPECT_EQ(reader.len(), 5u);
  EXPECT_EQ(reader.next()->id, 1);
  EXPECT_EQ(reader.next()->id, 2);
  // A loop that breaks counts the event it stopped at as read.
  for (const Hit& hit : reader.read()) {
    if (hit.id == 3) break;
  }
  // A new reader on the same cursor carries on after event 3, and the first reader then finds
  // nothing left, since both share that one position.
  EXPECT_EQ(drain(events, cursor), (std::vector<int>{4, 5}));
  EXPECT_TRUE(reader.is_empty());
  EXPECT_EQ(reader.next(), nullptr);
}

TEST(Events, EventsLiveThroughTwoUpdates) {
  Events<Hit> events;
  uint64_t late_cursor = 0;
  events.send({1});
  events.update();
  events.send({2});
  uint64_t cursor = 0;
  EXPECT_EQ(drain(events, cursor), (std::vector<int>{1, 2}));
  // Event 1 is now two updates old and goes, while event 2 has seen one. The cursor is already
  // past both, so only 3 is new to it.
  events.update();
  events.send({3});
  EXPECT_EQ(drain(events, cursor), std::vector<int>{3});
  events.update();
  events.update();
  // A reader that fell behind skips what was dropped.
  EXPECT_EQ(drain(events, late_cursor), std::vector<int>{});
  events.send({4});
  EXPECT_EQ(drain(events, late_cursor), std::vector<int>{4});
  EventReader<Hit>(events, late_cursor).clear();
}

TEST(Events, RetainedEventsWaitForEveryReaderUpToTheCapacity) {
  log::CaptureSink capture;
  Events<Hit> events({.retained = true, .capacity = 3});
  auto fast = events.add_cursor();
  auto slow = events.add_cursor();
  events.send({1});
  // Neither cursor has read event 1, so a hundred updates leave it in place. Once the fast one has
  // read it, the slow one alone holds it through another hundred.
  for (int frame = 0; frame < 100; ++frame) events.update();
  EXPECT_EQ(drain(events, *fast), std::vector<int>{1});
  for (int frame = 0; frame < 100; ++frame) events.update();
  EXPECT_EQ(drain(events, *slow), std::vector<int>{1});
  events.update();
  events.update();
  EXPECT_EQ(events.len(), 0u);

  // Past the capacity the oldest go, with a WARN.
  for (int i = 2; i <= 6; ++i) events.send({i});
  // Five events are waiting and the capacity is 3, so 2 and 3 are dropped and 4 to 6 stay. The two
  // losses together give one warning.
  events.update();
  EXPECT_EQ(drain(events, *slow), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(capture.messages(log::Level::Warn).size(), 1u);
}

TEST(Events, RegistrationKeepsTheFirstPosition) {
  World world;
  EXPECT_TRUE(add_event<Hit>(world));
  EXPECT_TRUE(add_event<Ping>(world));
  world.send_event(Hit{7});
  EXPECT_FALSE(add_event<Hit>(world, {.retained = true}));  // nothing changes, the queue stays
  const auto& registry = world.resource<EventRegistry>();
  ASSERT_EQ(registry.size(), 2u);
  EXPECT_EQ(registry.position<Hit>(), 0u);
  EXPECT_EQ(registry.position<Ping>(), 1u);
  EXPECT_FALSE(registry.find<Hit>()->options.retained);
  EXPECT_EQ(world.resource<Events<Hit>>().len(), 1u);
  EXPECT_FALSE(world.send_event(Log{}));  // not registered
}

// The event update passes over queues that hold nothing; however an event gets into a queue, even
// one put in place while every queue was quiet, it is there for one update and gone after two.
TEST(Events, EveryEventLivesTwoUpdatesHoweverItArrives) {
  struct Case {
    const char* name;
    std::function<void(World&)> prepare;  // while the queue is quiet
    std::function<void(World&, int)> send;
  };
  const auto through_world = [](World& world, int id) { world.send_event(Hit{id}); };
  const std::vector<Case> cases = {
      {"sent through the world", [](World&) {}, through_world},
      {"sent on the queue itself", [](World&) {},
       [](World& world, int id) { world.resource_mut<Events<Hit>>()->send({id}); }},
      {"queue replaced", [](World& world) { world.insert_resource(Events<Hit>()); }, through_world},
      {"queue removed, updated without, inserted again",
       [](World& world) {
         world.remove_resource<Events<Hit>>();
         update_events(world);
         world.insert_resource(Events<Hit>());
       },
       through_world},
      {"retained queue", [](World& world) { world.insert_resource(Events<Hit>({.retained = true})); }, through_world},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    add_event<Hit>(world);
    add_event<Ping>(world);
    for (int i = 0; i < 3; ++i) update_events(world);
    // The three updates above run before prepare, so the queue is quiet by then. The retained
    // queue put in by the last case has no cursor registered, so nothing holds its events back and
    // they go after two updates like the rest.
    c.prepare(world);
    for (int round = 1; round <= 2; ++round) {
      c.send(world, round);
      world.send_event(Ping{});
      update_events(world);
      EXPECT_EQ(world.resource<Events<Hit>>().len(), 1u);
      EXPECT_EQ(world.resource<Events<Hit>>().at(world.resource<Events<Hit>>().first_id()).id, round);
      update_events(world);
      EXPECT_EQ(world.resource<Events<Hit>>().len(), 0u);
      EXPECT_EQ(world.resource<Events<Ping>>().len(), 0u);
      for (int i = 0; i < 3; ++i) update_events(world);  // quiet again
    }
  }
}

template <int N>
struct Numbered {
  int id = N;
};
template <int... N>
void add_numbered(World& world, std::integer_sequence<int, N...>) {
  (add_event<Numbered<N>>(world), ...);
}

// Every queue keeps a quiet-or-not mark of its own, however many types a game registers: a send to
// one queue never lets the update pass over another that holds events, nor age a quiet one.
TEST(Events, EachOfManyQueuesIsUpdatedOnItsOwn) {
  World world;
  add_numbered(world, std::make_integer_sequence<int, 150>{});
  const auto held = [&] {
    return std::vector<std::size_t>{world.resource<Events<Numbered<0>>>().len(), world.resource<Events<Numbered<70>>>().len(),
                                    world.resource<Events<Numbered<149>>>().len()};
  };
  for (int i = 0; i < 3; ++i) update_events(world);
  world.send_event(Numbered<0>{});
  world.send_event(Numbered<149>{});
  update_events(world);
  // Queues 0 and 149 hold one event after their first update, and 70 has not been sent to. The
  // next update is the second for those two and empties them, while the two events sent to 70 in
  // between get their first.
  EXPECT_EQ(held(), (std::vector<std::size_t>{1, 0, 1}));
  world.send_event(Numbered<70>{});
  world.send_event(Numbered<70>{});
  update_events(world);
  EXPECT_EQ(held(), (std::vector<std::size_t>{0, 2, 0}));
  world.send_event(Numbered<149>{});
  update_events(world);
  EXPECT_EQ(held(), (std::vector<std::size_t>{0, 0, 1}));
  update_events(world);
  EXPECT_EQ(held(), (std::vector<std::size_t>{0, 0, 0}));
}

TEST(Events, RemovalsAfterAQuietSpellLiveTwoUpdatesToo) {
  struct Way {
    const char* name;
    void (*lose)(World&, Entity);
    // Ping removals each way causes: stripping Hit alone keeps the Ping, whereas a despawn takes
    // both components and so shows up in both logs.
    std::size_t pings_lost;
  };
  const std::vector<Way> ways = {
      {"removed", [](World& world, Entity e) { world.remove<Hit>(e); }, 0},
      {"despawned", [](World& world, Entity e) { world.despawn(e); }, 1},
  };
  for (const auto& [name, lose, pings_lost] : ways) {
    SCOPED_TRACE(name);
    World world;
    const Events<Entity>& log = world.removed_log(type_id<Hit>());
    const Events<Entity>& other = world.removed_log(type_id<Ping>());
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 3; ++i) world.update_removed_logs();
      Entity e = world.spawn(Hit{round}, Ping{});
      lose(world, e);
      world.update_removed_logs();
      ASSERT_EQ(log.len(), 1u);
      EXPECT_EQ(log.at(log.first_id()), e);
      EXPECT_EQ(other.len(), pings_lost);
      world.update_removed_logs();
      EXPECT_EQ(log.len(), 0u);
      EXPECT_EQ(other.len(), 0u);
    }
  }
}

TEST(Events, SystemsReadEveryEventOncePerInstance) {
  World world;
  add_event<Hit>(world);
  world.insert_resource(Log{});
  Schedule schedule("events");
  auto reader = [](EventReader<Hit> hits, ResMut<Log> log) {
    for (const Hit& hit : hits.read()) log->seen.push_back(hit.id);
  };
  // The same lambda is added twice, and each use becomes a system instance with a cursor of its
  // own, which is why event 1 is recorded twice.
  schedule.add(group(reader, [](EventWriter<Hit> out) { out.send({9}); }, reader));
  world.send_event(Hit{1});
  schedule.run(world);
  // First instance: 1 (the write comes after it); second: 1 and 9.
  EXPECT_EQ(world.resource<Log>().seen, (std::vector<int>{1, 1, 9}));
  // No update comes between the runs, so the first 9 is still queued. The first instance reads it
  // now, the writer sends another, and the second instance, which has already read the old one,
  // gets only the new one.
  schedule.run(world);
  EXPECT_EQ(world.resource<Log>().seen, (std::vector<int>{1, 1, 9, 9, 9}));
}

TEST(Events, UnregisteredEventFailsTheBuild) {
  World world;
  Schedule schedule("unregistered");
  schedule.add([](EventReader<Ping>) {});
  // Parameter state is made during initialize, so a reader of an event that has no queue is caught
  // there, before any run.
  EXPECT_THROW(schedule.initialize(world), BuildError);
}

TEST(Events, RemovalsAreReportedOncePerReaderForTwoUpdates) {
  World world;
  Schedule schedule("removed");
  std::vector<Entity> seen_a, seen_b;
  std::vector<bool> missed;
  schedule.add(group([&](RemovedComponents<Hit> removed) { for (Entity e : removed.read()) seen_a.push_back(e); },
                     [&](RemovedComponents<Hit> removed) { for (Entity e : removed.read()) seen_b.push_back(e); },
                     [&](RemovedComponents<Hit> removed) {
                       // missed() has to be asked before clear(), which brings the reader up to
                       // date.
                       missed.push_back(removed.missed());
                       removed.clear();
                     }));
  schedule.initialize(world);
  Entity stripped = world.spawn(Hit{1});
  Entity despawned = world.spawn(Hit{2});
  world.spawn(Hit{3});
  world.remove<Hit>(stripped);
  world.despawn(despawned);
  schedule.run(world);
  // With no update in between, the log still holds both entities, yet each reader is past them, so
  // this second run adds nothing.
  schedule.run(world);
  EXPECT_EQ(seen_a, (std::vector<Entity>{stripped, despawned}));
  EXPECT_EQ(seen_b, seen_a);

  // Not read within two updates: lost, and the readers can tell.
  Entity late = world.spawn(Hit{4});
  world.despawn(late);
  world.update_removed_logs();
  world.update_removed_logs();
  schedule.run(world);
  EXPECT_EQ(seen_a.size(), 2u);
  schedule.run(world);
  // Two updates dropped the late removal before the third run, so only that run reports a loss;
  // its clear() leaves nothing missed for the fourth.
  EXPECT_EQ(missed, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
}  // namespace engine
