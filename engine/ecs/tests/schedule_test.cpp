#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

namespace engine {
namespace {

struct Item {
  int id = 0;
};
struct Trace {
  std::vector<std::string> lines;
};
struct Flag {
  bool value = false;
};

void spawn_item(Commands commands) { commands.spawn(Item{1}); }
void count_items(Query<const Item&> items, ResMut<Trace> trace) { trace->lines.push_back(std::to_string(items.count())); }
void cleanup_items(Commands commands, Query<Entity, With<Item>> items) {
  for (Entity e : items) commands.entity(e).despawn();
}

template <char kName>
void named(ResMut<Trace> trace) {
  trace->lines.emplace_back(1, kName);
}

class ScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override { world.insert_resource(Trace{}); }
  const std::vector<std::string>& trace() { return world.resource<Trace>().lines; }
  // A system that appends its name to the trace.
  static auto record(std::string name) {
    return [name](ResMut<Trace> trace) { trace->lines.push_back(name); };
  }
  // A condition that appends its name and answers `answer`.
  auto cond(std::string name, bool answer) {
    return [name, answer](Res<Trace>) {
      evaluated.push_back(name);
      return answer;
    };
  }
  World world;
  static inline std::vector<std::string> evaluated;
};

// Acceptance 7: chains apply the finished element's commands; plain edges and unordered
// systems do not.
TEST_F(ScheduleTest, ChainAppliesCommandsBetweenElementsPlainEdgesDoNot) {
  Schedule chained("chained");
  chained.add(chain(spawn_item, count_items));
  chained.run(world);
  EXPECT_EQ(trace(), std::vector<std::string>{"1"});

  World other;
  other.insert_resource(Trace{});
  Schedule edged("edged");
  edged.add(group(system(count_items).after(spawn_item), spawn_item));
  edged.run(other);
  EXPECT_EQ(other.resource<Trace>().lines, std::vector<std::string>{"0"});
  EXPECT_EQ(Query<const Item&>(other).count(), 1u);  // applied at the end of the run
}


// after_applied orders like after and also applies the earlier system's commands first, even when
// the two were registered apart (by two plugins) and in the other order.
TEST_F(ScheduleTest, AfterAppliedSeesWhatTheEarlierSystemSpawned) {
  Schedule schedule("applied");
  schedule.add(system(count_items).after_applied(spawn_item));
  schedule.add(spawn_item);
  schedule.run(world);
  EXPECT_EQ(trace(), std::vector<std::string>{"1"});
  EXPECT_EQ(Query<const Item&>(world).count(), 1u);
}
// A skipped chain element still lets the earlier element's commands apply before the next one.
TEST_F(ScheduleTest, ChainAppliesAcrossASkippedElement) {
  Schedule schedule("skipped");
  schedule.add(chain(spawn_item, group(record("never")).run_if([](Res<Trace>) { return false; }), count_items));
  schedule.run(world);
  EXPECT_EQ(trace(), std::vector<std::string>{"1"});
}

// CM3: at the end of a run, queues apply in run order, each in issue order.
TEST_F(ScheduleTest, QueuesApplyInRunOrder) {
  auto queue = [](std::string name) {
    return [name](Commands commands) {
      for (int i = 0; i < 2; ++i) {
        commands.add([name, i](World& w) { w.resource_mut<Trace>()->lines.push_back(name + std::to_string(i)); });
      }
    };
  };
  Schedule schedule("queues");
  schedule.add(group(system(named<'b'>).before(named<'a'>), named<'a'>));
  schedule.add(group(system(queue("second")).after(named<'a'>), system(queue("first")).before(named<'a'>)));
  schedule.run(world);
  EXPECT_EQ(trace(), (std::vector<std::string>{"b", "a", "first0", "first1", "second0", "second1"}));
}

struct Plan {
  bool fail = false;
  bool spawn = false;
};
void queue_failure(Commands commands, Res<Plan> plan) {
  if (plan->fail) commands.add([](World&) { throw std::runtime_error("a command failed"); });
}
void queue_spawn(Commands commands, Res<Plan> plan) {
  if (plan->spawn) commands.spawn(Item{7});
}

// Runs that queue nothing skip the applying; the first run that queues again applies, and so does
// the run after one whose applying a failing command cut short: the queues after the failing one
// still hold their commands, though that run queues nothing.
TEST_F(ScheduleTest, QueuedCommandsApplyAfterQuietRunsAndAfterAFailedApply) {
  world.insert_resource(Plan{});
  const auto items = [&] { return Query<const Item&>(world).count(); };
  Schedule schedule("quiet");
  schedule.add(group(system(queue_failure).before(queue_spawn), queue_spawn));
  for (int run = 0; run < 3; ++run) schedule.run(world);
  world.resource_mut<Plan>()->spawn = true;
  schedule.run(world);
  EXPECT_EQ(items(), 1u);

  *world.resource_mut<Plan>() = Plan{true, true};
  EXPECT_THROW(schedule.run(world), std::runtime_error);
  EXPECT_EQ(items(), 1u);
  *world.resource_mut<Plan>() = Plan{};
  schedule.run(world);
  EXPECT_EQ(items(), 2u);
}

TEST_F(ScheduleTest, UnorderedSetupAndCleanupKeepTheNewEntityInEitherOrder) {
  for (bool setup_first : {true, false}) {
    World w;
    Schedule enter("enter");
    if (setup_first) {
      enter.add(group(spawn_item, cleanup_items));
    } else {
      enter.add(group(cleanup_items, spawn_item));
    }
    enter.run(w);
    EXPECT_EQ(Query<const Item&>(w).count(), 1u) << setup_first;
  }
}

TEST_F(ScheduleTest, RegistrationOrderUnlessEdgesSayOtherwise) {
  Schedule schedule("order");
  schedule.add(group(system(named<'a'>).after(named<'b'>), named<'b'>, named<'c'>, system(named<'d'>).before(named<'a'>)));
  schedule.add(system(named<'e'>).after(spawn_item));  // not in this schedule: ignored
  schedule.run(world);
  EXPECT_EQ(trace(), (std::vector<std::string>{"b", "c", "d", "a", "e"}));
}

TEST_F(ScheduleTest, OrderingCycleFailsTheBuild) {
  Schedule schedule("cycle");
  schedule.add(group(system(named<'a'>).after(named<'b'>), system(named<'b'>).after(named<'a'>)));
  EXPECT_THROW(schedule.initialize(world), BuildError);
}

// RC3: a registration's conditions are an AND in attach order, stopping at the first false.
TEST_F(ScheduleTest, ConditionsShortCircuitInAttachOrder) {
  evaluated.clear();
  Schedule schedule("conditions");
  schedule.add(system(record("x")).run_if(cond("authority", false)).run_if(cond("entered", true)));
  schedule.add(system(record("y")).run_if(cond("first", true)).run_if(cond("second", true)));
  schedule.run(world);
  EXPECT_EQ(evaluated, (std::vector<std::string>{"authority", "first", "second"}));
  EXPECT_EQ(trace(), std::vector<std::string>{"y"});
}

// Acceptance 12: a group condition runs once per pass, before the first member; while it is
// false the members' own conditions are not evaluated.
TEST_F(ScheduleTest, GroupConditionIsEvaluatedOncePerPassBeforeMembers) {
  bool group_answer = false;
  Schedule schedule("groups");
  schedule.add(group(system(record("m1")).run_if(cond("own1", true)), system(record("m2")).run_if(cond("own2", false)),
                     record("m3"))
                   .run_if([&](Res<Trace>) {
                     evaluated.push_back("group");
                     return group_answer;
                   }));
  evaluated.clear();
  schedule.run(world);
  EXPECT_EQ(evaluated, std::vector<std::string>{"group"});
  EXPECT_TRUE(trace().empty());

  group_answer = true;
  evaluated.clear();
  schedule.run(world);
  EXPECT_EQ(evaluated, (std::vector<std::string>{"group", "own1", "own2"}));
  EXPECT_EQ(trace(), (std::vector<std::string>{"m1", "m3"}));
}

TEST_F(ScheduleTest, ConditionCombinators) {
  struct Case {
    const char* name;
    std::unique_ptr<Condition> condition;
    bool expected;
  };
  std::vector<Case> cases;
  auto yes = [](Res<Trace>) { return true; };
  auto no = [](Res<Trace>) { return false; };
  cases.push_back({"not yes", make_condition(not_(yes)), false});
  cases.push_back({"yes and no", make_condition(and_(yes, no)), false});
  cases.push_back({"no or yes", make_condition(or_(no, yes)), true});
  cases.push_back({"not (no and yes)", make_condition(not_(and_(no, yes))), true});
  cases.push_back({"exists", make_condition(resource_exists<Trace>()), true});
  cases.push_back({"absent", make_condition(resource_exists<Item>()), false});
  cases.push_back({"not absent", make_condition(not_(resource_exists<Item>())), true});
  for (Case& c : cases) {
    c.condition->initialize(world);
    EXPECT_EQ(c.condition->evaluate(world), c.expected) << c.name;
  }
}

// SY5, LS1: each registration is an instance with its own locals.
TEST_F(ScheduleTest, EachRegistrationOwnsItsLocals) {
  auto counter = [](Local<int> count, ResMut<Trace> trace) { trace->lines.push_back(std::to_string(++*count)); };
  Schedule schedule("locals");
  schedule.add(counter);
  schedule.add(system(counter).with_local(10));
  schedule.run(world);
  schedule.run(world);
  EXPECT_EQ(trace(), (std::vector<std::string>{"1", "11", "2", "12"}));

  // A given value that no Local takes (an int for a Local<uint32_t>) is a build error, not a
  // silently ignored start value.
  Schedule mismatched("mismatched");
  mismatched.add(system([](Local<uint32_t> count) { ++*count; }).with_local(10));
  try {
    mismatched.run(world);
    FAIL() << "no build error";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find("with_local() gives a value of type int, which no Local parameter takes"), std::string::npos) << e.what();
  }
}

// Parameters may be declared by value or by reference.
TEST_F(ScheduleTest, ParametersByValueOrReference) {
  Schedule schedule("declarations");
  schedule.add(chain([](Commands& commands, const Query<const Item&>& items, Local<int>& runs, const Res<Trace>&) {
                       commands.spawn(Item{++*runs});
                       EXPECT_EQ(items.count(), static_cast<std::size_t>(*runs - 1));
                     },
                     [](World& world, const Local<int>&) { EXPECT_EQ(Query<const Item&>(world).count(), 1u); }));
  schedule.run(world);
}

// A8: skipped, never a crash; one DEBUG line the first time.
TEST_F(ScheduleTest, MissingResourceSkipsTheSystemWithOneDebugLine) {
  log::set_filter("debug");
  log::CaptureSink capture;
  int runs = 0;
  Schedule schedule("missing");
  schedule.add([&](Res<Flag>) { ++runs; });
  schedule.run(world);
  schedule.run(world);
  EXPECT_EQ(runs, 0);
  auto lines = capture.messages(log::Level::Debug, "engine::ecs");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("resource engine::{anonymous}::Flag does not exist"), std::string::npos) << lines[0];
  world.insert_resource(Flag{});
  schedule.run(world);
  EXPECT_EQ(runs, 1);
  log::set_filter("info");
}

// A system that ran is skipped again once a resource it requires is gone, whichever parameter
// requires it, even when the element before it in its chain removed it; it runs again when the
// resource is back, and reads a replaced resource where the replacement is.
TEST_F(ScheduleTest, RequiredResourcesAreLookedForAgainWhenTheyComeAndGo) {
  add_event<Item>(world);
  world.insert_resource(Flag{true});
  std::function<void(Commands&)> first = [](Commands&) {};
  std::vector<int> runs(3, 0);
  bool flag_seen = false;
  Schedule schedule("coming and going");
  schedule.add(chain([&](Commands commands) { first(commands); },
                     group(
                         [&](Res<Flag> flag) {
                           ++runs[0];
                           flag_seen = flag->value;
                         },
                         [&](EventReader<Item>) { ++runs[1]; }, [&](EventWriter<Item>) { ++runs[2]; })));
  struct Step {
    const char* name;
    std::function<void(Commands&)> first;
    std::vector<int> runs;
    bool flag_seen;
  };
  const std::vector<Step> steps = {
      {"all there", [](Commands&) {}, {1, 1, 1}, true},
      {"removed by the chain's first element",
       [](Commands& commands) {
         commands.remove_resource<Flag>();
         commands.remove_resource<Events<Item>>();
       },
       {1, 1, 1}, true},
      {"still gone", [](Commands&) {}, {1, 1, 1}, true},
      {"back",
       [](Commands& commands) {
         commands.insert_resource(Flag{false});
         commands.insert_resource(Events<Item>());
       },
       {2, 2, 2}, false},
      {"replaced", [](Commands& commands) { commands.insert_resource(Flag{true}); }, {3, 3, 3}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    first = step.first;
    schedule.run(world);
    EXPECT_EQ(runs, step.runs);
    EXPECT_EQ(flag_seen, step.flag_seen);
  }
}

// EX3: an error result logs its message and stops through the fatal handler, with status 101.
TEST_F(ScheduleTest, ErrorResultStopsFatally) {
  log::CaptureSink capture;
  int status = 0;
  world.set_fatal_handler([&](int s) { status = s; });
  bool after_ran = false;
  Schedule schedule("fatal");
  schedule.add(chain([]() -> Result { return Error{"No Steam Web API key"}; }, [&] { after_ran = true; }));
  EXPECT_THROW(schedule.run(world), FatalStop);
  EXPECT_EQ(status, 101);
  EXPECT_FALSE(after_ran);
  EXPECT_EQ(capture.count(log::Level::Error, "No Steam Web API key"), 1u);
}

// CD1: a system's first run sees everything as changed; later runs see what others wrote since.
TEST_F(ScheduleTest, ChangeTicksBelongToEachInstance) {
  world.insert_resource(Flag{});
  auto changed = [](Res<Flag> flag, ResMut<Trace> trace) { trace->lines.push_back(flag.is_changed() ? "changed" : "same"); };
  Schedule schedule("ticks");
  schedule.add(chain(changed, [](ResMut<Flag> flag) { flag->value = flag.get().value; }, changed));
  schedule.run(world);
  schedule.run(world);
  EXPECT_EQ(trace(), (std::vector<std::string>{"changed", "changed", "changed", "changed"}));
  trace();
  Schedule readers("readers");
  readers.add(changed);
  world.resource_mut<Trace>()->lines.clear();
  readers.run(world);
  readers.run(world);
  EXPECT_EQ(trace(), (std::vector<std::string>{"changed", "same"}));
}

}  // namespace
}  // namespace engine
