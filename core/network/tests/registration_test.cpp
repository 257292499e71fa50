// The protocol as an app registers it: one global order per list, channels counted on from the
// layer's two, the engine events behind each network event, and the one-byte channel limit.

#include "core/network/registration.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/common/combat.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/state/events.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::network {
namespace {

using Names = std::vector<std::string_view>;

Names names_of(const engine::Registry<EventChannel>& list) {
  Names names;
  for (const auto& slot : list) names.push_back(slot.entry.name);
  return names;
}

struct FirstPlugin {
  void build(engine::App& app) {
    add_client_event<player::StateChange>(app, Delivery::ReliableOrdered);
    add_client_event<player::MoveDirection>(app, Delivery::Unreliable);
    add_server_event<common::MeleeSwingEvent>(app);
    replicate_group<player::Player, player::PlayerName>(app);
    replicate<player::Dead>(app);
  }
};

struct SecondPlugin {
  void build(engine::App& app) {
    app.add_event<state::GameStateEvent>();  // a plain event first, as the match plugin does
    add_server_event<state::GameStateEvent>(app);
    add_client_event<player::StateChange>(app, Delivery::Unreliable);  // again: keeps its first place
    add_client_event<player::Melee>(app, Delivery::Unreliable);
    replicate<player::Dead>(app);  // a second rule for the same component takes a number of its own
    replicate<engine::Transform>(app);
  }
};

TEST(Registration, PluginsAppendInBuildOrder) {
  engine::App app;
  app.add_plugins(FirstPlugin{}, SecondPlugin{});
  const Protocol& protocol = app.world().resource<Protocol>();

  EXPECT_EQ(names_of(protocol.client_events), (Names{"StateChange", "MoveDirection", "Melee"}));
  EXPECT_EQ(names_of(protocol.server_events), (Names{"MeleeSwingEvent", "GameStateEvent"}));
  EXPECT_EQ(protocol.client_events[0].entry.channel, 2u);
  EXPECT_EQ(protocol.client_events[0].entry.delivery, Delivery::ReliableOrdered);
  EXPECT_EQ(protocol.client_events[2].entry.channel, 4u);
  EXPECT_EQ(protocol.server_events[1].entry.channel, 3u);

  ASSERT_EQ(protocol.rules.size(), 4u);
  EXPECT_EQ(protocol.rules[0].kind, RuleKind::Group);
  EXPECT_EQ(protocol.rules[0].components, (Names{"Player", "PlayerName"}));
  EXPECT_EQ(protocol.rules[2].components, (Names{"Dead"}));
  EXPECT_EQ(protocol.rules[3].components, (Names{"Transform"}));
}

TEST(Registration, RegistersTheEngineEventsOfBothEnds) {
  engine::App app;
  app.add_plugins(FirstPlugin{});
  engine::World& world = app.world();
  EXPECT_TRUE(world.has_resource<engine::Events<player::StateChange>>());
  EXPECT_TRUE(world.has_resource<engine::Events<FromClient<player::StateChange>>>());
  EXPECT_TRUE(world.has_resource<engine::Events<common::MeleeSwingEvent>>());
  EXPECT_TRUE(world.has_resource<engine::Events<ToClients<common::MeleeSwingEvent>>>());
  EXPECT_FALSE(world.has_resource<engine::Events<ToClients<player::StateChange>>>());
}

template <std::size_t N>
struct Numbered {
  static constexpr std::string_view type_name = "Numbered";
};

// Fills the server list up to the last channel directly: registering 253 event types through the
// app would instantiate every engine event machinery 253 times, which costs the compiler gigabytes.
template <std::size_t... I>
void register_numbered(engine::App& app, std::index_sequence<I...>) {
  auto& list = protocol_of(app).server_events;
  (list.template add<Numbered<I>>(EventChannel{"Numbered", Delivery::ReliableOrdered,
                                               detail::next_channel(list, "Numbered")}),
   ...);
}

TEST(Registration, ADirectionHoldsAtMost255Channels) {
  engine::App app;
  register_numbered(app, std::make_index_sequence<kMaxChannels - kLayerChannels>{});
  EXPECT_EQ(app.world().resource<Protocol>().server_events.size(), 253u);
  EXPECT_THROW(add_server_event<Numbered<999>>(app), engine::BuildError);
  // The other direction counts on its own.
  EXPECT_NO_THROW(add_client_event<Numbered<999>>(app, Delivery::Unreliable));
}

}  // namespace
}  // namespace mechanics_core::network
