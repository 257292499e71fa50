// The NPC plugin's part of the protocol, in its order.

#include "core/npc/plugin.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/network/registration.hpp"
#include "core/npc/components.hpp"
#include "core/npc/definition.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::npc {
namespace {

using Names = std::vector<std::string_view>;

TEST(NpcPlugin, RegistersTheNpcGroupThenItsSingleRules) {
  engine::App app;
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."}, plugin::Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  std::vector<Names> rules;
  for (const auto& rule : protocol.rules) rules.emplace_back(rule.components.begin(), rule.components.end());
  EXPECT_EQ(rules, (std::vector<Names>{{"Npc", "Transform"}, {"NpcName"}, {"NpcAngle"}, {"NpcState"}}));
  EXPECT_TRUE(protocol.client_events.size() == 0u);
  EXPECT_TRUE(protocol.server_events.size() == 0u);
  EXPECT_EQ(app.world().resource<NextNpcId>().value, 0u);
  EXPECT_TRUE(app.world().resource<NpcDefinitions>().empty());
}

}  // namespace
}  // namespace mechanics_core::npc
