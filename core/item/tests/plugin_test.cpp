// The item plugin's part of the protocol.

#include "core/item/plugin.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/item/definition.hpp"
#include "core/item/events.hpp"
#include "core/network/registration.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::item {
namespace {

using Names = std::vector<std::string_view>;

// Builds an app from the item plugin and the engine plugins listed with it, then reads back what
// was registered without running any schedule.
TEST(ItemPlugin, RegistersTheGroundItemGroupAndTheLocalEvents) {
  engine::App app;
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."}, plugin::Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  // An assert rather than an expect, since the next lines index rules[0] and must not run on an
  // empty list.
  ASSERT_EQ(protocol.rules.size(), 1u);
  EXPECT_EQ(protocol.rules[0].kind, network::RuleKind::Group);
  // Compared as a vector, so the order of the component names counts as well as the set.
  EXPECT_EQ(protocol.rules[0].components, (Names{"Item", "Transform", "ItemDropStart", "ItemDropEnd"}));
  EXPECT_TRUE(protocol.client_events.size() == 0u);
  EXPECT_TRUE(protocol.server_events.size() == 0u);

  // These three exist only as local event queues; the empty client and server lists above show
  // that none is sent.
  for (bool registered : {app.world().has_resource<engine::Events<SpawnItemEvent>>(),
                          app.world().has_resource<engine::Events<DropItemsEvent>>(),
                          app.world().has_resource<engine::Events<ItemUseEvent>>()}) {
    EXPECT_TRUE(registered);
  }
  EXPECT_TRUE(app.world().resource<plugin::ProcessedPickups>().items.empty());
  EXPECT_TRUE(app.world().resource<ItemDefinitions>().empty());
}

}  // namespace
}  // namespace mechanics_core::item
