// The buff plugin's part of the protocol, in its order.

#include "core/buff/plugin.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/buff/components.hpp"
#include "core/buff/events.hpp"
#include "core/network/registration.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::buff {
namespace {

using Names = std::vector<std::string_view>;

// The lists are compared whole, so an added, missing or reordered registration fails here, and so
// does a changed order of the components within the group.
TEST(BuffPlugin, RegistersBuffReplicationAndEventsInOrder) {
  engine::App app;
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."}, plugin::Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  std::vector<Names> rules;
  for (const auto& rule : protocol.rules) rules.emplace_back(rule.components.begin(), rule.components.end());
  EXPECT_EQ(rules, (std::vector<Names>{{"Buff", "BuffDefId", "Transform", "BuffState", "BuffRadius"},
                                       {"ActiveBuffs"},
                                       {"BuffName"}}));
  Names server;
  for (const auto& slot : protocol.server_events) server.push_back(slot.entry.name);
  EXPECT_EQ(server, (Names{"BuffPickupEvent", "BuffExpiredEvent"}));
  EXPECT_TRUE(protocol.client_events.size() == 0u);

  // The other events are local to the app and stay out of the protocol lists above, so their
  // queues are looked up directly.
  EXPECT_TRUE(app.world().has_resource<engine::Events<CleanupBuffsEvent>>());
  EXPECT_TRUE(app.world().has_resource<engine::Events<SpawnBuffEvent>>());
  EXPECT_EQ(app.world().resource<NextBuffId>().value, 0u);
  // The app has not been updated, so no loading step has run and the resource exists without any
  // records.
  EXPECT_TRUE(app.world().resource<BuffDefinitions>().empty());
}

// The round start asks for the buffs to go on entering Learn; their reader sleeps until Learn ends,
// many frames later, and must still find the request.
TEST(BuffPlugin, ACleanupRequestWaitsForItsReader) {
  // Takes the place of the round phase in the run condition, so the test can choose the moment its
  // reader wakes.
  struct ReaderAwake {
    bool awake = false;
  };
  engine::App app;
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."}, plugin::Plugin{});
  // Each update advances the clock by one fixed step, so FixedUpdate runs without depending on
  // real time.
  app.world().insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
  app.insert_resource(ReaderAwake{});
  std::vector<CleanupBuffsEvent> read;
  app.add_systems(engine::FixedUpdate,
                  engine::system([&](engine::EventReader<CleanupBuffsEvent> requests) {
                    for (const CleanupBuffsEvent& request : requests.read()) read.push_back(request);
                  }).run_if([](engine::Res<ReaderAwake> reader) { return reader->awake; }));
  app.update();

  // Nothing is spawned for this id; it only serves to recognise the request when it is read.
  const engine::Entity player = *engine::Entity::from_bits((uint64_t{1} << 32) | 5);
  app.world().send_event(CleanupBuffsEvent{player, false});
  // An event that expired with the frame would be long gone after 200 updates.
  app.update(200);
  app.world().resource_mut<ReaderAwake>()->awake = true;
  app.update();

  // The request must arrive exactly once, neither lost nor repeated.
  EXPECT_EQ(read, (std::vector<CleanupBuffsEvent>{{player, false}}));
}

}  // namespace
}  // namespace mechanics_core::buff
