/*
 * Drives a whole App through small plugins and systems that append strings to the Trace resource,
 * then compares the collected lines, so one comparison checks both what ran and in which order.
 * Each test builds its own App and calls prepare first, because the lines and note helpers need
 * Trace in the world. Plugin code writes through note since it holds the App, while systems take
 * Trace as a parameter.
 */
#include <gtest/gtest.h>

#include "engine/app/tests/test_support.hpp"
#include "engine/log/log.hpp"

namespace engine::testing {
namespace {

struct EventA {};
struct EventB {};
struct EventC {};
struct Unregistered {};
struct Settings {
  int value = 0;
};
struct Health {
  int value = 0;
};

const std::vector<std::string>& lines(App& app) { return app.world().resource<Trace>().lines; }
void note(App& app, std::string line) { app.world().resource_mut<Trace>()->lines.push_back(std::move(line)); }

struct InnerPlugin {
  void build(App& app) {
    note(app, "build inner");
    app.add_event<EventB>();
  }
  void finish(App& app) { note(app, "finish inner"); }
};
struct OuterPlugin {
  void build(App& app) {
    note(app, "build outer");
    app.add_event<EventA>();
    // A nested add builds InnerPlugin before this call returns, which puts EventB between EventA
    // and EventC in the registry.
    app.add_plugins(InnerPlugin{});
    app.add_event<EventA>();  // again: keeps position 0
    app.add_event<EventC>();
  }
  void finish(App& app) { note(app, "finish outer"); }
  void cleanup(App& app) { note(app, "cleanup outer"); }
};
struct LastPlugin {
  void build(App& app) { note(app, fmt::format("build last, inner added: {}", app.is_plugin_added<InnerPlugin>())); }
  void cleanup(App& app) { note(app, "cleanup last"); }
};

// Acceptance 28.
TEST(App, PluginsBuildAtOnceInAddOrderAndRegistriesKeepGlobalOrder) {
  App app;
  prepare(app);
  app.add_plugins(OuterPlugin{}, LastPlugin{});
  EXPECT_EQ(lines(app), (std::vector<std::string>{"build outer", "build inner", "build last, inner added: true"}));
  // Finish hooks run for all plugins in add order, outer before the inner it added, and cleanup
  // hooks follow as a second pass. LastPlugin has no finish and InnerPlugin no cleanup, and those
  // steps leave no line.
  app.finish();
  EXPECT_EQ(lines(app), (std::vector<std::string>{"build outer", "build inner", "build last, inner added: true",
                                                  "finish outer", "finish inner", "cleanup outer", "cleanup last"}));
  std::vector<std::string_view> order;
  for (const auto& slot : app.world().resource<EventRegistry>()) order.push_back(slot.type_name);
  EXPECT_EQ(order, (std::vector<std::string_view>{type_name<EventA>(), type_name<EventB>(), type_name<EventC>()}));
}

TEST(App, SecondAddFailsNamingThePlugin) {
  App app;
  prepare(app);
  app.add_plugins(LastPlugin{});
  try {
    app.add_plugins(LastPlugin{});
    FAIL() << "no build error";
  } catch (const BuildError& e) {
    EXPECT_EQ(std::string(e.what()), "plugin engine::testing::{anonymous}::LastPlugin is already added");
  }
}

TEST(App, UnregisteredEventFailsAtFinish) {
  App app;
  prepare(app);
  // RoundState is not inserted and no update runs, so this system itself does not execute; the
  // error must come from checking its parameters in finish.
  app.add_systems(on_enter(RoundState::Hunt), [](EventWriter<Unregistered>) {});
  try {
    app.finish();
    FAIL() << "no build error";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find("Unregistered, which was never registered"), std::string::npos) << e.what();
  }
}

// Acceptance 13.
TEST(App, ResourceConditionsAndMissingResources) {
  App app;
  prepare(app);
  // The third system has no condition: taking Res<Settings> is enough to skip it while the
  // resource is absent.
  app.add_systems(Update, system(record("changed")).run_if(resource_changed<Settings>()),
                  system(record("added")).run_if(resource_added<Settings>()),
                  [](Res<Settings> settings, ResMut<Trace> trace) { trace->lines.push_back(fmt::format("uses {}", settings->value)); });
  auto frame = [&] {
    app.world().resource_mut<Trace>()->lines.clear();
    app.update();
    return lines(app);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(frame(), V{});  // absent: conditions false, the user is skipped
  app.init_resource<Settings>(1);
  EXPECT_EQ(frame(), (V{"changed", "added", "uses 1"}));
  EXPECT_EQ(frame(), (V{"uses 1"}));
  // Mutable access through the arrow marks the change, not a comparison of values, so writing 1
  // over 1 still reports changed but not added.
  app.world().resource_mut<Settings>()->value = 1;  // an equal write
  EXPECT_EQ(frame(), (V{"changed", "uses 1"}));
  app.insert_resource(Settings{1});  // a replacement
  EXPECT_EQ(frame(), (V{"changed", "added", "uses 1"}));
  app.init_resource<Settings>(9);  // present: kept
  EXPECT_EQ(frame(), (V{"uses 1"}));
  app.world().remove_resource<Settings>();
  EXPECT_EQ(frame(), V{});
}

// Acceptance 14: one function registered twice: two counters, and both read every event.
void count_hits(Local<int> runs, EventReader<EventA> hits, ResMut<Trace> trace) {
  ++*runs;
  trace->lines.push_back(fmt::format("run {} read {}", *runs, hits.len()));
  // Clearing moves just this registration's reader past the events; the PostUpdate copy still
  // finds both.
  hits.clear();
}

TEST(App, RegistrationsAreIndependentInstances) {
  App app;
  prepare(app);
  app.add_event<EventA>();
  app.add_systems(Update, count_hits);
  app.add_systems(PostUpdate, count_hits);
  app.world().send_event(EventA{});
  app.world().send_event(EventA{});
  app.update(2);
  EXPECT_EQ(lines(app), (std::vector<std::string>{"run 1 read 2", "run 1 read 2", "run 2 read 0", "run 2 read 0"}));
}

// Acceptance 17: change detection between systems across frames.
TEST(App, ChangeDetectionAcrossSystems) {
  App app;
  prepare(app);
  Entity e = app.world().spawn(Health{5});
  // Returns a separate system for each call, so each reader compares against its own last run.
  auto reader = [](std::string name) {
    return [name](Query<Entity, Changed<Health>> changed, Query<Entity, Added<Health>> added, ResMut<Trace> trace) {
      trace->lines.push_back(fmt::format("{}: {} changed, {} added", name, changed.count(), added.count()));
    };
  };
  int mode = 0;
  // The chain fixes writer before reader, so a write made in a frame is counted in that same
  // frame.
  app.add_systems(Update, chain(
                              [&mode](Query<Health&> healths) {
                                // Handing out a Mut does not mark the component. Mode 1 marks it
                                // through the arrow, mode 2 reads through get without marking, and
                                // mode 3 stores 6 unnoticed through the bypass.
                                for (Mut<Health> h : healths) {
                                  if (mode == 1) h->value = h.get().value;  // equal write
                                  if (mode == 2) (void)h.get();
                                  if (mode == 3) h.bypass_change_detection().value = 6;
                                }
                              },
                              reader("reader")));
  auto frame = [&](int m) {
    mode = m;
    app.world().resource_mut<Trace>()->lines.clear();
    app.update();
    return lines(app).back();
  };
  EXPECT_EQ(frame(0), "reader: 1 changed, 1 added");  // first run sees everything
  EXPECT_EQ(frame(1), "reader: 1 changed, 0 added");
  EXPECT_EQ(frame(2), "reader: 0 changed, 0 added");
  EXPECT_EQ(frame(3), "reader: 0 changed, 0 added");

  // A system added later sees the existing component as added.
  app.add_systems(PostUpdate, reader("late reader"));
  frame(0);
  EXPECT_EQ(lines(app), (std::vector<std::string>{"reader: 0 changed, 0 added", "late reader: 1 changed, 1 added"}));

  // A command insert counts as added and changed, once per reader.
  app.add_systems(PreUpdate, [&e, n = 0](Commands commands) mutable {
    // The counter limits the insert to the first run. PreUpdate commands apply before Update, so
    // both readers see it in this frame.
    if (n++ == 0) commands.entity(e).insert(Health{7});
  });
  frame(0);
  EXPECT_EQ(lines(app), (std::vector<std::string>{"reader: 1 changed, 1 added", "late reader: 1 changed, 1 added"}));
  frame(0);
  EXPECT_EQ(lines(app), (std::vector<std::string>{"reader: 0 changed, 0 added", "late reader: 0 changed, 0 added"}));
}

}  // namespace
}  // namespace engine::testing
