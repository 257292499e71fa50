// The protocol as an app registers it: one global order per list, channels counted on from the
// layer's two, the engine events behind each network event, and the one-byte channel limit.

#include "core/network/registration.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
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

// A status as a team panel gets it.
struct Status {
  uint64_t id = 0;
  std::string name;
  uint32_t hp = 0;
  bool operator==(const Status&) const = default;
  static constexpr std::string_view type_name = "Status";
  static constexpr auto fields() {
    namespace r = engine::reflect;
    return std::tuple{r::field("id", &Status::id), r::field("name", &Status::name), r::field("hp", &Status::hp)};
  }
};

// Collects after collects, as the server does every update: every copy carries the encoding of its
// own value, whether it was encoded now, shared with the copy before it, or kept from the last
// collect.
TEST(Registration, EncodedServerEventsCarryTheirOwnValue) {
  engine::App app;
  add_server_event<Status>(app);
  const EventChannel& channel = app.world().resource<Protocol>().server_events[0].entry;
  const Status ann{1, "ann", 10}, bob{2, "bob", 5}, ann_hurt{1, "ann", 9}, nameless{1, "", 10};
  const std::vector<std::vector<Status>> collects = {
      {ann, ann, ann, bob, bob},
      {bob, ann, ann, ann_hurt},    // the same values again, in another order, and one changed
      {nameless, ann, nameless},    // an empty text where the kept value has one
      {},
      {ann, bob, ann, bob, ann},
  };
  EncodedCursor from;
  std::shared_ptr<const engine::wire::Bytes> first_ann;
  for (std::size_t c = 0; c < collects.size(); ++c) {
    for (std::size_t i = 0; i < collects[c].size(); ++i) {
      app.world().send_event(ToClients<Status>{SendMode::direct(i + 1), collects[c][i]});
    }
    std::vector<EncodedCopy> copies;
    channel.collect_encoded(app.world(), from, copies);
    ASSERT_EQ(copies.size(), collects[c].size()) << "collect " << c;
    for (std::size_t i = 0; i < copies.size(); ++i) {
      engine::wire::Bytes expected;
      engine::wire::encode(collects[c][i], expected);
      ASSERT_NE(copies[i].bytes, nullptr);
      EXPECT_EQ(*copies[i].bytes, expected) << "collect " << c << ", copy " << i;
      EXPECT_EQ(copies[i].mode, SendMode::direct(i + 1));
    }
    if (c == 0) first_ann = copies[0].bytes;
    // A value sent unchanged is encoded once.
    if (c == 1) {
      EXPECT_EQ(copies[1].bytes, first_ann);
    }
  }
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
