// The spell plugin's part of the protocol, in its order.

#include "core/spell/plugin.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/network/registration.hpp"
#include "core/spell/components.hpp"
#include "core/spell/events.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/task/plugin.hpp"

namespace mechanics_core::spell {
namespace {

using Names = std::vector<std::string_view>;
using network::Delivery;

TEST(SpellPlugin, RegistersSpellReplicationAndEventsInOrder) {
  engine::App app;
  app.add_plugins(engine::StatesPlugin{}, engine::task::TaskPoolPlugin{.mode = engine::task::TaskPool::Mode::Manual},
                  engine::asset::AssetPlugin{"."}, plugin::Plugin{});
  const network::Protocol& protocol = app.world().resource<network::Protocol>();

  std::vector<Names> rules;
  for (const auto& rule : protocol.rules) rules.emplace_back(rule.components.begin(), rule.components.end());
  EXPECT_EQ(rules, (std::vector<Names>{{"Spell", "SpellDefId", "Transform", "SpellState", "SpellCaster", "Angle"},
                                       {"SpellEffects"},
                                       {"SpellDuration"},
                                       {"SpellCastTimer"},
                                       {"SpellRange"},
                                       {"SpellRadius"}}));

  Names server;
  for (const auto& slot : protocol.server_events) server.push_back(slot.entry.name);
  EXPECT_EQ(server, (Names{"SpellCastingEvent", "SpellMovingEvent", "SpellCollisionEvent", "MeleeCollisionEvent",
                           "MeleeSwingEvent", "SpellLearnResponse"}));

  struct Client {
    std::string_view name;
    Delivery delivery;
    bool operator==(const Client&) const = default;
  };
  std::vector<Client> client;
  for (const auto& slot : protocol.client_events) client.push_back({slot.entry.name, slot.entry.delivery});
  EXPECT_EQ(client, (std::vector<Client>{{"SpellSelect", Delivery::Unreliable},
                                         {"SpellSelectByOne", Delivery::Unreliable},
                                         {"SpellLearnRequest", Delivery::ReliableOrdered}}));

  EXPECT_TRUE(app.world().has_resource<engine::Events<CastSpellEvent>>());
  EXPECT_EQ(app.world().resource<NextSpellId>().value, 0u);
  EXPECT_TRUE(app.world().resource<SpellDefinitions>().empty());
}

}  // namespace
}  // namespace mechanics_core::spell
