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

  EXPECT_TRUE(app.world().has_resource<engine::Events<CleanupBuffsEvent>>());
  EXPECT_TRUE(app.world().has_resource<engine::Events<SpawnBuffEvent>>());
  EXPECT_EQ(app.world().resource<NextBuffId>().value, 0u);
  EXPECT_TRUE(app.world().resource<BuffDefinitions>().empty());
}

}  // namespace
}  // namespace mechanics_core::buff
