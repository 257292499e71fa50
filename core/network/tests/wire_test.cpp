// The protocol's wire as a transport uses it: codecs found by channel and component number,
// decoded events handed to the right queue, component values read from and written to entities,
// and the fingerprint that tells two protocols apart.

#include "core/network/wire.hpp"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/common/pool.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "core/state/events.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::network {
namespace {

using engine::wire::Bytes;
using engine::wire::ErrorKind;

// The tests below rely on the numbers this order gives: client channels 2 and 3, server channels 2
// and 3, and components 1 Player, 2 Health, 3 PlayerName and 4 Player again. Moving or inserting a
// line shifts them.
struct PlayerSide {
  void build(engine::App& app) const {
    add_client_event<player::StateChange>(app, Delivery::ReliableOrdered);
    add_client_event<player::MoveDirection>(app, Delivery::Unreliable);
    add_server_event<player::LevelUp>(app);
    add_server_event<state::RespawnTimerUpdate>(app);
    replicate_group<player::Player, common::Health>(app);
    replicate<player::PlayerName>(app);
    replicate<player::Player>(app);
  }
};

// Builds the plugins in argument order, which matters because channel and component numbers follow
// it.
std::unique_ptr<engine::App> app_with(auto... plugins) {
  auto app = std::make_unique<engine::App>();
  app->add_plugins(plugins...);
  return app;
}

TEST(ProtocolWire, CodecsAreFoundByTheNumbersThatTravel) {
  auto app = app_with(PlayerSide{});
  const Protocol& protocol = app->world().resource<Protocol>();

  EXPECT_EQ(client_channel(protocol, 0), nullptr);  // the layer's own
  EXPECT_EQ(client_channel(protocol, 1), nullptr);
  ASSERT_NE(client_channel(protocol, 2), nullptr);
  EXPECT_EQ(client_channel(protocol, 2)->name, "StateChange");
  EXPECT_EQ(client_channel(protocol, 3)->name, "MoveDirection");
  EXPECT_EQ(client_channel(protocol, 4), nullptr);
  EXPECT_EQ(server_channel(protocol, 3)->name, "RespawnTimerUpdate");
  // A number past the last channel gives null instead of reading out of range, so a channel byte
  // from the network can be looked up directly.
  EXPECT_EQ(server_channel(protocol, 255), nullptr);

  EXPECT_EQ(replicated_component(protocol, 0), nullptr);  // the layer's parent link
  std::vector<std::string_view> names;
  // The loop stops at the first null, so it also proves that the numbers run from 1 without a gap.
  for (std::size_t number = 1; const ReplicatedComponent* c = replicated_component(protocol, number); ++number) {
    EXPECT_EQ(c->number, number);
    names.push_back(c->name);
  }
  // A component named by two rules has a number for each.
  EXPECT_EQ(names, (std::vector<std::string_view>{"Player", "Health", "PlayerName", "Player"}));
  // A rule lists the numbers of its components: the group holds 1 and 2, while the later single
  // rule for Player holds 4 and does not reuse 1.
  EXPECT_EQ(protocol.rules[0].numbers, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(protocol.rules[2].numbers, (std::vector<std::size_t>{4}));
}

TEST(ProtocolWire, AServerDeliversDecodedClientEventsWithTheSender) {
  auto app = app_with(PlayerSide{});
  engine::World& world = app->world();
  const Protocol& protocol = world.resource<Protocol>();
  const EventChannel& move = *client_channel(protocol, 3);

  // Two little-endian floats: 0x3F000000 is 0.5 and 0xBF800000 is -1.0, the direction expected at
  // the end of the test.
  const Bytes message = {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF};
  Decoded event = move.decode(message);
  ASSERT_TRUE(event.has_value());
  // The sender is not part of the message. The caller passes it in, and it is stored beside the
  // event in FromClient.
  EXPECT_TRUE(move.receive(world, std::move(*event), 42));

  // What a client sends must be finite; a refused message reaches no queue.
  Bytes nan_message;
  // The encoder writes NaN as it stands; the refusal comes from decode, on the receiving side.
  engine::wire::encode(player::MoveDirection{{std::numeric_limits<float>::quiet_NaN(), 0.0f}}, nan_message);
  Decoded refused = move.decode(nan_message);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::NonFinite);
  EXPECT_EQ(refused.error().message(), "number not finite at byte 0 (Vec2.x)");
  // Three bytes cannot hold even the first of the two floats.
  EXPECT_FALSE(move.decode(Bytes{0x00, 0x00, 0x00}).has_value());

  // The wrong record for a channel is not taken.
  EXPECT_FALSE(move.receive(world, std::any(player::StateChange{}), 42));

  const auto& queue = world.resource<engine::Events<FromClient<player::MoveDirection>>>();
  // A cursor of 0 reads the queue from its start, so the comparison below also shows that neither
  // the refused message nor the wrong record was queued.
  uint64_t cursor = 0;
  engine::EventReader<FromClient<player::MoveDirection>> reader(queue, cursor);
  std::vector<FromClient<player::MoveDirection>> received;
  for (const auto& copy : reader.read()) received.push_back(copy);
  EXPECT_EQ(received, (std::vector<FromClient<player::MoveDirection>>{{42, player::MoveDirection{{0.5f, -1.0f}}}}));
}

TEST(ProtocolWire, AClientSendsWhatItWroteAndReceivesServerEvents) {
  auto app = app_with(PlayerSide{});
  engine::World& world = app->world();
  const Protocol& protocol = world.resource<Protocol>();

  world.send_event(player::StateChange{player::PlayerState::Meditating});
  const EventChannel& state_change = *client_channel(protocol, 2);
  // The caller owns the cursor and collect_written moves it on. That is why the second call, with
  // the same cursor, finds nothing new.
  uint64_t cursor = 0;
  std::vector<std::any> written;
  state_change.collect_written(world, cursor, written);
  ASSERT_EQ(written.size(), 1u);
  Bytes bytes;
  EXPECT_TRUE(state_change.encode(written[0], bytes));
  EXPECT_EQ(bytes, Bytes{0x06});
  // The record arrives as std::any, so a wrong type can only be noticed at run time and is
  // reported as false.
  EXPECT_FALSE(state_change.encode(std::any(player::LevelUp{1}), bytes));
  // Emptied first, so that the check below sees only what the second call adds.
  written.clear();
  state_change.collect_written(world, cursor, written);
  EXPECT_TRUE(written.empty());

  // Server events take any number the server sends.
  const EventChannel& respawn = *server_channel(protocol, 3);
  Bytes infinite;
  // Infinity is accepted here, although a client event with a number that is not finite is
  // refused.
  engine::wire::encode(state::RespawnTimerUpdate{std::numeric_limits<float>::infinity()}, infinite);
  Decoded event = respawn.decode(infinite);
  ASSERT_TRUE(event.has_value());
  EXPECT_TRUE(respawn.receive(world, std::move(*event), 0));
  // A server event lands in the queue of its own type, without the FromClient wrapper.
  EXPECT_EQ(world.resource<engine::Events<state::RespawnTimerUpdate>>().len(), 1u);
}

TEST(ProtocolWire, ComponentValuesMoveBetweenEntitiesAndBytes) {
  auto server_app = app_with(PlayerSide{});
  engine::World& server = server_app->world();
  const Protocol& protocol = server.resource<Protocol>();
  const ReplicatedComponent& player = *replicated_component(protocol, 1);
  const ReplicatedComponent& health = *replicated_component(protocol, 2);

  // The values cover both sizes of the integer encoding: 250 fits in one byte, while 300 needs a
  // marker and two more.
  common::Health pool;
  pool.current = 250;
  pool.regen = 3;
  pool.max = 300;
  pool.regen_accumulator = 999;  // run-time state: it stays on the server
  const engine::Entity source = server.spawn(player::Player{7}, pool);
  const engine::Entity bare = server.spawn(player::PlayerName{"x"});

  Bytes bytes;
  // encode_from appends, so both components end up one after the other in the same buffer.
  EXPECT_TRUE(player.encode_from(server, source, bytes));
  EXPECT_TRUE(health.encode_from(server, source, bytes));
  EXPECT_FALSE(health.encode_from(server, bare, bytes));  // nothing appended
  // 0x07 is the Player; 0xFA and 0x03 are current 250 and regen 3; 0xFB marks a two-byte number,
  // and 0x2C 0x01 is 0x012C, or 300, for max.
  EXPECT_EQ(bytes, (Bytes{0x07, 0xFA, 0x03, 0xFB, 0x2C, 0x01}));

  engine::World client;
  const engine::Entity mirror = client.spawn();
  engine::wire::Reader reader(bytes);
  // One reader runs through both values. The bytes carry no component numbers, so decoding must
  // follow the order of encoding: one byte for Player, then five for Health.
  for (const ReplicatedComponent* c : {&player, &health}) {
    Decoded value = c->decode(reader);
    ASSERT_TRUE(value.has_value()) << c->name;
    EXPECT_TRUE(c->insert(client, mirror, std::move(*value)));
  }
  EXPECT_TRUE(reader.at_end());
  ASSERT_NE(client.get<common::Health>(mirror), nullptr);
  common::Health expected = pool;
  // The accumulator is not sent, so the client's copy has 0 where the server has 999.
  expected.regen_accumulator = 0;
  EXPECT_EQ(*client.get<common::Health>(mirror), expected);
  EXPECT_EQ(client.get<player::Player>(mirror)->value, 7u);

  EXPECT_TRUE(health.remove(client, mirror));
  // The second removal finds no component and returns false.
  EXPECT_FALSE(health.remove(client, mirror));
  EXPECT_FALSE(health.insert(client, mirror, std::any(player::Player{1})));

  // The slice is 0xFA 0x03 0xFB: current and regen can be read, but the marker for max is not
  // followed by its two bytes.
  engine::wire::Reader short_reader(std::span<const uint8_t>(bytes).subspan(1, 3));
  EXPECT_FALSE(health.decode(short_reader).has_value());
}

// Two protocols built from other plugins, or from records of another shape, differ.
struct SpellSide {
  void build(engine::App& app) const { add_client_event<player::SpellSelect>(app, Delivery::Unreliable); }
};
using Ping32 = engine::reflect::Newtype<"Ping", uint32_t>;
using Ping64 = engine::reflect::Newtype<"Ping", uint64_t>;
// Ping32 and Ping64 share the name "Ping", so a pair of these plugins can differ in payload width
// alone or in delivery alone.
template <class Ping, Delivery kDelivery>
struct PingSide {
  void build(engine::App& app) const { add_client_event<Ping>(app, kDelivery); }
};

TEST(ProtocolWire, TheFingerprintTellsProtocolsApart) {
  // Builds a fresh app for each call and returns only the number, so equal results cannot come
  // from shared state.
  auto fingerprint = []<class... P>(P... plugins) {
    std::unique_ptr<engine::App> app = app_with(plugins...);
    const engine::World& world = app->world();
    return protocol_fingerprint(world.resource<Protocol>());
  };
  const uint64_t reference = fingerprint(SpellSide{}, PlayerSide{});
  EXPECT_EQ(fingerprint(SpellSide{}, PlayerSide{}), reference);
  // The same events in another order get other channel numbers, so the two ends would misread each
  // other's messages.
  EXPECT_NE(fingerprint(PlayerSide{}, SpellSide{}), reference);  // another build order
  EXPECT_NE(fingerprint(PlayerSide{}), reference);
  // Name, channel and delivery are equal here; only u32 against u64 differs.
  EXPECT_NE(fingerprint(PingSide<Ping32, Delivery::Unreliable>{}), fingerprint(PingSide<Ping64, Delivery::Unreliable>{}));
  EXPECT_NE(fingerprint(PingSide<Ping32, Delivery::Unreliable>{}),
            fingerprint(PingSide<Ping32, Delivery::ReliableOrdered>{}));

  auto app = app_with(PingSide<Ping32, Delivery::Unreliable>{}, PlayerSide{});
  // Ping is built first and takes client channel 2, which moves StateChange to 3 and MoveDirection
  // to 4. Health lists three numbers because its accumulator does not travel.
  EXPECT_EQ(protocol_text(app->world().resource<Protocol>()),
            "framing 3\n"
            "client events from channel 2\n"
            "2 Ping unreliable Ping(u32)\n"
            "3 StateChange reliable-ordered StateChange(PlayerState#7)\n"
            "4 MoveDirection unreliable MoveDirection(Vec2(f32,f32))\n"
            "server events from channel 2\n"
            "2 LevelUp reliable-ordered LevelUp(u64)\n"
            "3 RespawnTimerUpdate reliable-ordered RespawnTimerUpdate(f32)\n"
            "rules from component 1\n"
            "1 group 1:Player(u64) 2:Health(u32,u32,u32)\n"
            "2 single 3:PlayerName(str)\n"
            "3 single 4:Player(u64)\n");
}

}  // namespace
}  // namespace mechanics_core::network
