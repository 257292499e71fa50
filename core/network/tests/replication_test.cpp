// The replication layer between a server app and client apps on 127.0.0.1: what each client is
// shown of the world and when, events both ways, the admission gate, bad messages and the ends of
// connections; and the same over a link that loses, duplicates and reorders datagrams.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <optional>
#include <span>
#include <thread>
#include <string>
#include <vector>

#include "core/network/connect_ticket.hpp"
#include "core/network/events.hpp"
#include "core/network/frames.hpp"
#include "core/network/sending.hpp"
#include "core/network/tests/lossy_proxy.hpp"
#include "core/network/tests/loopback.hpp"
#include "engine/app/exit.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::testing {
namespace {

using engine::Entity;

template <class T>
std::vector<T> drain(engine::App& app, std::shared_ptr<uint64_t>& cursor) {
  auto& events = app.world().resource_mut<engine::Events<T>>().get_mut();
  if (!cursor) cursor = events.add_cursor();
  std::vector<T> out;
  engine::EventReader<T> reader(events, *cursor);
  for (const T& e : reader.read()) out.push_back(e);
  return out;
}

// Keeps every event of T a client app receives, in order.
template <class T>
struct Collected {
  std::shared_ptr<uint64_t> cursor;
  std::vector<T> items;
  void take(engine::App& app) {
    for (T& e : drain<T>(app, cursor)) items.push_back(std::move(e));
  }
};

TEST(Replication, ShowsEachClientSpawnsInsertionsChangesRemovalsAndDespawns) {
  Loopback net;
  engine::App& a = net.add_client(101);
  engine::App& b = net.add_client(102);
  engine::App& c = net.add_client(103);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));

  engine::World& world = net.world();
  const Entity knight = world.spawn(Replicated{}, Position{1, 2}, Label{"knight"}, Hp{30});
  const Entity squire = world.spawn(Replicated{}, Follows{knight});
  const Entity secret = world.spawn(Replicated{}, Label{"secret"}, Hp{1});
  const Entity bare = world.spawn(Position{5, 5});  // not marked: never replicated
  net.replication().set_visible(103, secret, false);
  net.replication().set_visible(103, secret, false);  // idempotent

  ASSERT_TRUE(net.until([&] { return Loopback::get<Hp>(a, knight) && Loopback::get<Hp>(b, secret) && Loopback::get<Follows>(c, squire); }));
  EXPECT_EQ(*Loopback::get<Position>(a, knight), (Position{1, 2}));
  EXPECT_EQ(Loopback::get<Label>(b, knight)->value, "knight");
  // The group needs all its members: the secret's label travels with no rule.
  EXPECT_EQ(Loopback::get<Label>(b, secret), nullptr);
  EXPECT_FALSE(Loopback::copy_of(c, secret));
  EXPECT_FALSE(Loopback::copy_of(a, bare));
  // The squire's reference names the client's own copy of the knight.
  EXPECT_EQ(Loopback::get<Follows>(c, squire)->value, *Loopback::copy_of(c, knight));

  // A change, an insertion, a removal and a despawn.
  world.get_mut<Hp>(knight)->value = 25;
  world.insert(squire, Hp{9});
  world.remove<Label>(knight);  // breaks the group: position and label go
  world.despawn(secret);
  ASSERT_TRUE(net.until([&] {
    for (engine::App* app : {&a, &b, &c}) {
      const Hp* hp = Loopback::get<Hp>(*app, knight);
      if (!hp || hp->value != 25 || !Loopback::get<Hp>(*app, squire) || Loopback::get<Position>(*app, knight)) return false;
      if (Loopback::copy_of(*app, secret)) return false;
    }
    return true;
  }));
  for (engine::App* app : {&a, &b, &c}) {
    EXPECT_EQ(Loopback::get<Label>(*app, knight), nullptr);
    EXPECT_EQ(Loopback::get<Hp>(*app, squire)->value, 9u);
  }

  // Hiding an entity despawns the client's copy; showing it again spawns it with its state.
  net.replication().set_visible(101, knight, false);
  ASSERT_TRUE(net.until([&] { return !Loopback::copy_of(a, knight); }));
  world.get_mut<Hp>(knight)->value = 20;
  net.replication().set_visible(101, knight, true);
  ASSERT_TRUE(net.until([&] { return Loopback::get<Hp>(a, knight) && Loopback::get<Hp>(a, knight)->value == 20; }));
}

// A value that names another entity (the squire's Follows, the page's parent link) names the
// client's current copy of it: nothing while the client has none (hidden from it, or not spawned
// there yet), and the new copy once it is shown again.
TEST(Replication, ReferencesNameTheCurrentCopyAcrossHidingAndShowing) {
  Loopback net;
  engine::App& a = net.add_client(61);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  engine::World& world = net.world();
  const Entity knight = world.spawn(Replicated{}, Hp{30});
  const Entity rival = world.spawn(Replicated{}, Hp{20});
  const Entity squire = world.spawn(Replicated{}, Follows{knight});
  const Entity page = world.spawn(Replicated{}, Hp{1});
  world.add_child(knight, page);

  const auto copy = [&](Entity server_entity) { return Loopback::copy_of(a, server_entity); };
  const auto follows = [&](Entity holder) -> std::optional<Entity> {
    const Follows* f = Loopback::get<Follows>(a, holder);
    return f ? std::optional(f->value) : std::nullopt;
  };
  const auto parent_of_page = [&] {
    const engine::Parent* p = Loopback::get<engine::Parent>(a, page);
    return p ? p->entity : Entity::null();
  };
  ASSERT_TRUE(net.until([&] { return copy(knight) && copy(page) && follows(squire) == copy(knight); }));
  EXPECT_EQ(parent_of_page(), *copy(knight));

  // Walking away and back, again and again: the copies name each new copy of the knight, and
  // nothing in between.
  Entity previous = *copy(knight);
  for (int round = 0; round < 3; ++round) {
    net.replication().set_visible(61, knight, false);
    ASSERT_TRUE(net.until([&] { return !copy(knight); }));
    EXPECT_EQ(follows(squire), Entity::null());
    EXPECT_EQ(parent_of_page(), Entity::null());
    net.replication().set_visible(61, knight, true);
    ASSERT_TRUE(net.until([&] { return copy(knight).has_value(); }));
    const Entity current = *copy(knight);
    EXPECT_NE(current, previous) << "the test needs a new copy";
    EXPECT_EQ(follows(squire), current);
    EXPECT_EQ(parent_of_page(), current);
    const auto* children = a.world().get<engine::Children>(current);
    EXPECT_TRUE(children && children->contains(*copy(page)));
    previous = current;
  }

  // A holder that arrives while the knight is hidden, and one whose value changes meanwhile.
  net.replication().set_visible(61, knight, false);
  ASSERT_TRUE(net.until([&] { return !copy(knight); }));
  const Entity herald = world.spawn(Replicated{}, Follows{knight});
  world.get_mut<Follows>(squire)->value = rival;
  ASSERT_TRUE(net.until([&] { return follows(herald) && follows(squire) == copy(rival); }));
  EXPECT_EQ(follows(herald), Entity::null());
  world.get_mut<Follows>(squire)->value = knight;
  ASSERT_TRUE(net.until([&] { return follows(squire) == Entity::null(); }));
  net.replication().set_visible(61, knight, true);
  ASSERT_TRUE(net.until([&] { return copy(knight).has_value(); }));
  EXPECT_EQ(follows(herald), copy(knight));
  EXPECT_EQ(follows(squire), copy(knight));

  // A value naming the knight sent in the very tick that shows it (the value may come first).
  net.replication().set_visible(61, knight, false);
  world.get_mut<Follows>(squire)->value = rival;
  ASSERT_TRUE(net.until([&] { return !copy(knight) && follows(squire) == copy(rival); }));
  world.get_mut<Follows>(squire)->value = knight;
  net.replication().set_visible(61, knight, true);
  ASSERT_TRUE(net.until([&] { return copy(knight) && follows(squire) == copy(knight); }));

  // The values kept for their references go with their holders.
  EXPECT_EQ(a.world().resource<ReplicationClient>().referring_values(), 3u);
  for (Entity e : {squire, herald, page}) world.despawn(e);
  ASSERT_TRUE(net.until([&] { return !copy(squire) && !copy(herald) && !copy(page); }));
  EXPECT_EQ(a.world().resource<ReplicationClient>().referring_values(), 0u);
}

TEST(Replication, OnlyChangedValuesTravelAfterTheSpawn) {
  Loopback net;
  engine::App& a = net.add_client(7);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  engine::World& world = net.world();
  std::vector<Entity> crowd;
  for (uint32_t i = 0; i < 50; ++i) crowd.push_back(world.spawn(Replicated{}, Position{float(i), 0}, Label{"npc"}, Hp{i}));
  ASSERT_TRUE(net.until([&] { return Loopback::get<Hp>(a, crowd.back()); }));
  for (int i = 0; i < 40; ++i) net.step();

  // Writing the same value again and again sends nothing; one real change sends one value.
  const uint64_t before = a.world().resource<UdpClientTransport>().client->bytes_received();
  for (int i = 0; i < 60; ++i) {
    for (Entity e : crowd) world.get_mut<Position>(e).set_changed();
    net.step();
  }
  const uint64_t idle = a.world().resource<UdpClientTransport>().client->bytes_received() - before;
  world.get_mut<Hp>(crowd[3])->value = 1000;
  ASSERT_TRUE(net.until([&] { return Loopback::get<Hp>(a, crowd[3])->value == 1000; }));
  // Sixty steps of rewriting fifty unchanged positions cost no more than the link's keep-alives.
  EXPECT_LT(idle, 2000u);
}

TEST(Replication, ServerEventsReachTheirClientsAfterTheStateTheyNeed) {
  Loopback net;
  engine::App& a = net.add_client(1);
  engine::App& b = net.add_client(2);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  engine::World& world = net.world();
  Collected<Count> counts_a, counts_b;
  Collected<Announce> announced_b;

  // A spawn and its announcement written in one update: the client applies the announcement only
  // once it has the entity.
  bool ok = true;
  for (uint32_t i = 0; i < 20; ++i) {
    const Entity e = world.spawn(Replicated{}, Hp{i});
    world.send_event(ToClients<Announce>{SendMode::broadcast(), Announce{e.to_bits()}});
    world.send_event(ToClients<Count>{SendMode::direct(i % 2 == 0 ? 1 : 2), Count{i}});
    net.step();
    counts_a.take(a);
    counts_b.take(b);
    announced_b.take(b);
    for (const Announce& an : announced_b.items) ok &= Loopback::copy_of(b, *Entity::from_bits(an.value)).has_value();
  }
  ASSERT_TRUE(net.until([&] {
    counts_a.take(a);
    counts_b.take(b);
    announced_b.take(b);
    for (const Announce& an : announced_b.items) ok &= Loopback::copy_of(b, *Entity::from_bits(an.value)).has_value();
    return counts_a.items.size() + counts_b.items.size() == 20 && announced_b.items.size() == 20;
  })) << counts_a.items.size() << " " << counts_b.items.size() << " " << announced_b.items.size();
  EXPECT_TRUE(ok) << "an announcement arrived before its entity";
  for (const Count& n : counts_a.items) EXPECT_EQ(n.value % 2, 0u);
  for (const Count& n : counts_b.items) EXPECT_EQ(n.value % 2, 1u);
  // Reliable and ordered.
  for (std::size_t i = 1; i < counts_b.items.size(); ++i) EXPECT_LT(counts_b.items[i - 1].value, counts_b.items[i].value);
}

// A bare link connected to a Loopback server, reading the server event messages it gets: per
// channel, how many came, the largest, and the values of the events they held, in order.
struct EventMessages {
  const Protocol& protocol;
  std::unique_ptr<udp::UdpClient> link;
  std::vector<std::size_t> messages = std::vector<std::size_t>(kLayerChannels + 2);
  std::vector<std::vector<uint64_t>> values = std::vector<std::vector<uint64_t>>(kLayerChannels + 2);
  std::size_t largest = 0;
  bool unreadable = false;

  EventMessages(Loopback& net, uint64_t id) : protocol(net.world().resource<Protocol>()), link(net.bare_link(id)) {}

  void poll() {
    std::vector<udp::ClientMessage> got;
    link->poll(got);
    for (const udp::ClientMessage& m : got) {
      if (m.channel < kLayerChannels) continue;
      ++messages[m.channel];
      largest = std::max(largest, m.bytes.size());
      // The tick stamp, then each event's length and bytes.
      frames::Cursor cursor(m.bytes);
      uint64_t stamp = 0;
      unreadable |= !cursor.reader().varint(stamp, UINT64_MAX);
      while (!unreadable && cursor.remaining() > 0) {
        uint64_t length = 0;
        std::optional<std::span<const uint8_t>> bytes;
        if (!cursor.reader().varint(length, UINT64_MAX) || !(bytes = cursor.take(length))) {
          unreadable = true;
          break;
        }
        Decoded event = server_channel(protocol, m.channel)->decode(*bytes);
        if (!event) {
          unreadable = true;
        } else if (const Count* count = std::any_cast<Count>(&*event)) {
          values[m.channel].push_back(count->value);
        } else {
          values[m.channel].push_back(std::any_cast<Announce>(*event).value);
        }
      }
    }
  }
};

// The events of one update to a client go in one message per channel, in the order written: a
// client app delivers them all in that order, and a bare link reads them off one message each
// (more only past a message's budget, each within what the link carries).
TEST(Replication, AnUpdatesEventsTravelAsOneMessagePerChannel) {
  struct Case {
    const char* name;
    uint32_t counts;
    uint32_t announces;
    bool one_message;
  };
  const std::vector<Case> cases = {
      {"one of each", 1, 1, true},
      {"hundreds on two channels", 600, 250, true},
      {"more than a message holds", 40000, 3, false},
  };
  const std::size_t counts_channel = kLayerChannels;
  const std::size_t announces_channel = kLayerChannels + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loopback net;
    engine::App& a = net.add_client(1);
    EventMessages bare(net, 2);
    ASSERT_TRUE(net.until([&] {
      bare.poll();
      return net.all_connected() && net.replication().clients().size() == 2;
    }));
    for (int i = 0; i < 20; ++i) {
      net.step();
      bare.poll();
    }
    ASSERT_EQ(bare.messages, std::vector<std::size_t>(kLayerChannels + 2));

    std::vector<uint64_t> counts_written, announces_written;
    for (uint32_t i = 0; i < c.counts; ++i) {
      net.world().send_event(ToClients<Count>{SendMode::broadcast(), Count{i * 7}});
      counts_written.push_back(i * 7);
    }
    for (uint32_t i = 0; i < c.announces; ++i) {
      net.world().send_event(ToClients<Announce>{SendMode::broadcast(), Announce{UINT64_MAX - i}});
      announces_written.push_back(UINT64_MAX - i);
    }
    Collected<Count> counts;
    Collected<Announce> announced;
    const auto all_arrived = [&] {
      bare.poll();
      counts.take(a);
      announced.take(a);
      return counts.items.size() == c.counts && announced.items.size() == c.announces &&
             bare.values[counts_channel].size() == c.counts && bare.values[announces_channel].size() == c.announces;
    };
    ASSERT_TRUE(net.until(all_arrived)) << counts.items.size() << " " << bare.values[counts_channel].size();
    for (int i = 0; i < 20; ++i) {
      net.step();
      all_arrived();
    }

    std::vector<uint64_t> counts_delivered, announces_delivered;
    for (const Count& n : counts.items) counts_delivered.push_back(n.value);
    for (const Announce& n : announced.items) announces_delivered.push_back(n.value);
    EXPECT_EQ(counts_delivered, counts_written);
    EXPECT_EQ(announces_delivered, announces_written);
    EXPECT_FALSE(bare.unreadable);
    EXPECT_EQ(bare.values[counts_channel], counts_written);
    EXPECT_EQ(bare.values[announces_channel], announces_written);
    EXPECT_EQ(bare.messages[announces_channel], 1u);
    if (c.one_message) {
      EXPECT_EQ(bare.messages[counts_channel], 1u);
    } else {
      EXPECT_GT(bare.messages[counts_channel], 1u);
      EXPECT_LE(bare.largest, udp::kLargestMessage);
    }
  }
}

// A client app behind a bare server link, sent server event messages made by hand on the Count
// channel: each readable event is delivered in order, an unreadable one is logged and skipped, and
// a length that does not read ends the message with one error line. A message whose stamp is
// ahead of the client's state waits for it, and so does every event after it.
TEST(Replication, TheClientReadsEachEventOfAMessageUntilALengthDoesNotRead) {
  struct Case {
    const char* name;
    std::vector<uint8_t> message;  // stamp, then { length, bytes }
    std::vector<uint32_t> delivered;
    std::size_t errors;
    bool changes_first = false;  // the state of tick 5 must arrive before anything is delivered
  };
  const std::vector<Case> cases = {
      {"three events", {0, 1, 5, 1, 6, 3, 251, 251, 0}, {5, 6, 251}, 0},
      {"an event that does not read", {0, 1, 5, 1, 0xff, 1, 7}, {5, 7}, 1},
      {"an event with bytes to spare", {0, 1, 5, 2, 6, 6, 1, 7}, {5, 7}, 1},
      {"an empty event", {0, 1, 5, 0, 1, 7}, {5, 7}, 1},
      {"a length past the end", {0, 1, 5, 3, 6, 7}, {5}, 1},
      {"a length that does not read", {0, 1, 5, 0xff, 1, 6}, {5}, 1},
      {"a stamp that does not read", {0xff, 1, 5}, {}, 1},
      {"a stamp alone", {0}, {}, 0},
      {"events ahead of the state", {5, 1, 5, 1, 6}, {5, 6}, 0, true},
  };
  const auto now = [] {
    return engine::Duration::from_nanos(static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::App client;
    client.add_plugins(ClientReplicationPlugin{});
    register_protocol(client);
    const Protocol& protocol = client.world().resource<Protocol>();
    udp::ServerSettings settings;
    settings.bind_address = "127.0.0.1";
    settings.channels = channel_layout(protocol);
    settings.fingerprint = protocol_fingerprint(protocol);
    auto server = udp::UdpServer::bind(settings);
    ASSERT_TRUE(server);
    ASSERT_TRUE(start_connection(client.world(), ConnectRequest{"127.0.0.1", (*server)->port(), 5, {}}));
    std::vector<udp::ServerEvent> server_events;
    Collected<Count> counts;
    const auto step = [&] {
      (*server)->poll(now(), server_events);
      (*server)->flush();
      client.update();
      counts.take(client);
      std::this_thread::sleep_for(kPause);
    };
    const auto until = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 3000; ++i) {
        step();
        if (done()) return true;
      }
      return false;
    };
    ASSERT_TRUE(until([&] { return Loopback::status(client) == ConnectionStatus::Connected; }));

    engine::log::CaptureSink logs;
    const std::size_t channel = kLayerChannels;  // Count's
    ASSERT_TRUE((*server)->send(5, channel, c.message));
    const std::vector<uint8_t> last = {0, 1, 99};  // a readable message after it
    ASSERT_TRUE((*server)->send(5, channel, last));
    std::vector<uint32_t> expected = c.delivered;
    expected.push_back(99);
    if (c.changes_first) {
      for (int i = 0; i < 50; ++i) step();
      EXPECT_TRUE(counts.items.empty()) << "delivered before the state it needs";
      // The CHANGES of tick 5, with nothing in it.
      const std::vector<uint8_t> changes = {frames::kChanges, 1, 5, 0, 0, 0, 0};
      ASSERT_TRUE((*server)->send(5, frames::kReliableChannel, changes));
    }
    ASSERT_TRUE(until([&] { return !counts.items.empty() && counts.items.back().value == 99; }));
    std::vector<uint32_t> delivered;
    for (const Count& n : counts.items) delivered.push_back(n.value);
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(logs.messages(engine::log::Level::Error, "mechanics_core::network").size(), c.errors);
    EXPECT_EQ(Loopback::status(client), ConnectionStatus::Connected);
  }
}

TEST(Replication, ClientEventsArriveTaggedAndTheUnadmittedAreNotServed) {
  Loopback net;
  std::vector<uint64_t> admitted{11};
  net.replication().admitted = [&](engine::World&, uint64_t id) {
    return std::find(admitted.begin(), admitted.end(), id) != admitted.end();
  };
  engine::App& in = net.add_client(11);
  engine::App& out = net.add_client(12);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  const Entity e = net.world().spawn(Replicated{}, Hp{3});
  Collected<FromClient<Shout>> heard;

  in.world().send_event(Shout{"hello"});
  out.world().send_event(Shout{"let me in"});
  in.world().send_event(Ping{5});
  ASSERT_TRUE(net.until([&] {
    heard.take(net.server());
    return !heard.items.empty() && Loopback::copy_of(in, e);
  }));
  for (int i = 0; i < 30; ++i) {
    net.step();
    heard.take(net.server());
  }
  ASSERT_EQ(heard.items.size(), 1u);
  EXPECT_EQ(heard.items[0], (FromClient<Shout>{11, Shout{"hello"}}));
  EXPECT_FALSE(Loopback::copy_of(out, e)) << "a client without a player saw the world";

  // Admitted later: served from then on.
  admitted.push_back(12);
  ASSERT_TRUE(net.until([&] { return Loopback::copy_of(out, e).has_value(); }));
}

TEST(Replication, ABadMessageIsDroppedAndTheConnectionKept) {
  engine::log::CaptureSink logs;
  Loopback net;
  engine::App& a = net.add_client(21);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  Collected<FromClient<Shout>> heard;
  // Invalid UTF-8 in a Shout, then a good one.
  const std::vector<uint8_t> bad = {2, 0xff, 0xfe};
  a.world().resource_mut<UdpClientTransport>()->client->send(3, bad);
  a.world().send_event(Shout{"fine"});
  ASSERT_TRUE(net.until([&] {
    heard.take(net.server());
    return !heard.items.empty();
  }));
  EXPECT_EQ(heard.items[0].event.value, "fine");
  EXPECT_EQ(Loopback::status(a), ConnectionStatus::Connected);
  EXPECT_FALSE(logs.messages(engine::log::Level::Warn, "mechanics_core::network").empty());
}

// The layer's own channels from the client: ACKs on channel 1 however many and however large a
// client makes them, nothing on channel 0 once connected. Each bad message is a strike, and a
// client that keeps sending them is cut.
TEST(Replication, TheLayersChannelsTakeACKsAndStrikeTheRest) {
  std::vector<uint8_t> largest;  // 128 ids of the longest form
  engine::wire::Writer w(largest);
  w.u8(frames::kAck);
  w.varint(128);
  for (int i = 0; i < 128; ++i) w.varint(UINT64_MAX);
  struct Case {
    const char* name;
    std::size_t channel;
    std::vector<uint8_t> bytes;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"ACK of unknown ids", 1, {frames::kAck, 2, 0x63, 0x64}, false},
      {"the largest ACK", 1, largest, false},
      {"another tag", 1, {0x07, 1, 1}, true},
      {"a count past the ids", 1, {frames::kAck, 5, 1}, true},
      {"an ACK past the limit", 1, std::vector<uint8_t>(3 * 1024, 1), true},
      {"an ACK on channel 0", 0, {frames::kAck, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loopback net;
    engine::App& a = net.add_client(22);
    ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
    udp::UdpClient& link = *a.world().resource_mut<UdpClientTransport>()->client;
    for (int i = 0; i < 20; ++i) {
      link.send(c.channel, c.bytes);
      link.flush();
      net.step();
    }
    net.until([&] { return Loopback::status(a) == ConnectionStatus::Disconnected; }, 100);
    EXPECT_EQ(Loopback::status(a) == ConnectionStatus::Disconnected, c.cut);
  }
}

TEST(Replication, EndsOfConnectionsReachTheServerOnceWithTheirReason) {
  Loopback net;
  std::vector<ClientDisconnected> ended;
  std::vector<uint64_t> started;
  net.server().add_observer([&](engine::Trigger<ClientConnected> t) { started.push_back(t->client_id); });
  net.server().add_observer([&](engine::Trigger<ClientDisconnected> t) { ended.push_back(*t); });
  engine::App& leaving = net.add_client(31);
  engine::App& kicked = net.add_client(32);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  EXPECT_EQ(started.size(), 2u);

  close_connection(leaving.world());
  disconnect_client(net.world(), 32);
  ASSERT_TRUE(net.until([&] { return ended.size() == 2 && Loopback::status(kicked) == ConnectionStatus::Disconnected; }));
  for (int i = 0; i < 30; ++i) net.step();
  ASSERT_EQ(ended.size(), 2u);
  for (const auto& e : ended) {
    EXPECT_EQ(e.reason, e.client_id == 31 ? "connection terminated by the client" : "connection terminated by the server");
  }
  EXPECT_EQ(leaving.world().resource<ReplicationClient>().disconnect()->kind, ClientDisconnectKind::ClosedByClient);
  EXPECT_EQ(kicked.world().resource<ReplicationClient>().disconnect()->kind, ClientDisconnectKind::Transport);
  EXPECT_EQ(kicked.world().resource<ReplicationClient>().disconnect()->detail, "connection terminated by the server");
  EXPECT_TRUE(net.replication().clients().empty());
}

// Over a link that drops, duplicates, delays and reorders, by seed: every client ends with the
// server's world, and the reliable events arrive all and in order.
class LossyReplication : public ::testing::TestWithParam<uint64_t> {};

TEST_P(LossyReplication, EveryClientEndsWithTheServersWorld) {
  Loopback net;
  LossyProxy proxy(net.port(), LossSettings{.drop = 0.1, .duplicate = 0.05, .max_delay = std::chrono::milliseconds(30),
                                            .seed = GetParam()});
  std::vector<engine::App*> clients;
  for (uint64_t id = 1; id <= 3; ++id) clients.push_back(&net.add_client(id, proxy.port()));
  const auto pump = [&] { proxy.pump(); };
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }, 5000, pump));

  engine::World& world = net.world();
  std::vector<Entity> things;
  std::vector<Collected<Count>> counts(clients.size());
  uint32_t sent = 0;
  for (int step = 0; step < 400; ++step) {
    if (step % 10 == 0 && things.size() < 20) things.push_back(world.spawn(Replicated{}, Position{0, 0}, Label{"t"}, Hp{0}));
    for (std::size_t i = 0; i < things.size(); ++i) {
      if ((step + i) % 3 == 0) world.get_mut<Position>(things[i])->x = float(step);
    }
    if (step % 7 == 0 && things.size() > 4) {
      world.despawn(things.front());
      things.erase(things.begin());
    }
    if (step % 11 == 0 && !things.empty()) world.insert(things.back(), Hp{uint32_t(step)});
    if (step % 4 == 0) world.send_event(ToClients<Count>{SendMode::broadcast(), Count{sent++}});
    net.step(pump);
    for (std::size_t i = 0; i < clients.size(); ++i) counts[i].take(*clients[i]);
  }
  auto settled = [&] {
    for (std::size_t i = 0; i < clients.size(); ++i) counts[i].take(*clients[i]);
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (counts[i].items.size() != sent) return false;
      engine::App& app = *clients[i];
      if (app.world().resource<ServerEntityMap>().size() != things.size()) return false;
      for (Entity e : things) {
        const Position* p = Loopback::get<Position>(app, e);
        const Hp* hp = Loopback::get<Hp>(app, e);
        if (!p || !hp || !(*p == *world.get<Position>(e)) || hp->value != world.get<Hp>(e)->value) return false;
      }
    }
    return true;
  };
  std::string why;
  auto diagnose = [&] {
    why.clear();
    for (std::size_t i = 0; i < clients.size(); ++i) {
      engine::App& app = *clients[i];
      why += fmt::format("held {} changes tick {} server tick {}; ", app.world().resource<ReplicationClient>().held_events(),
                         app.world().resource<ReplicationClient>().changes_tick(), net.replication().tick());
      why += fmt::format("client {}: {} of {} events, {} of {} entities, status {};", i, counts[i].items.size(), sent,
                         app.world().resource<ServerEntityMap>().size(), things.size(), int(Loopback::status(app)));
      for (Entity e : things) {
        const Position* p = Loopback::get<Position>(app, e);
        const Hp* hp = Loopback::get<Hp>(app, e);
        if (!p || !hp) why += " missing";
        else if (!(*p == *world.get<Position>(e))) why += fmt::format(" x {} vs {}", p->x, world.get<Position>(e)->x);
        else if (hp->value != world.get<Hp>(e)->value) why += " hp";
      }
    }
    return why;
  };
  ASSERT_TRUE(net.until(settled, 5000, pump)) << "dropped " << proxy.dropped() << ", duplicated " << proxy.duplicated()
                                              << "; " << diagnose();
  for (const auto& c : counts) {
    for (uint32_t i = 0; i < sent; ++i) EXPECT_EQ(c.items[i].value, i);
  }
  EXPECT_GT(proxy.dropped(), 0u);
}

// Entities hidden and shown again and again over the lossy link while the values that name them
// change: every client's copies end naming its current copies, or nothing for what it is not shown.
TEST_P(LossyReplication, ReferencesEndNamingTheCurrentCopies) {
  Loopback net;
  LossyProxy proxy(net.port(), LossSettings{.drop = 0.1, .duplicate = 0.05, .max_delay = std::chrono::milliseconds(30),
                                            .seed = GetParam()});
  const std::vector<uint64_t> ids{1, 2, 3};
  std::vector<engine::App*> clients;
  for (uint64_t id : ids) clients.push_back(&net.add_client(id, proxy.port()));
  const auto pump = [&] { proxy.pump(); };
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }, 5000, pump));

  engine::World& world = net.world();
  std::vector<Entity> knights, squires;
  for (uint32_t i = 0; i < 4; ++i) knights.push_back(world.spawn(Replicated{}, Hp{i}));
  for (std::size_t i = 0; i < 6; ++i) squires.push_back(world.spawn(Replicated{}, Follows{knights[i % 4]}));
  ReplicationServer& server = net.replication();
  const auto toggle = [&](uint64_t id, Entity e) { server.set_visible(id, e, !server.is_visible(id, e)); };
  for (int step = 0; step < 300; ++step) {
    if (step % 5 == 0) toggle(ids[std::size_t(step / 5) % 3], knights[std::size_t(step / 5) % 4]);
    if (step % 7 == 0) world.get_mut<Follows>(squires[std::size_t(step / 7) % 6])->value = knights[std::size_t(step) % 4];
    if (step % 13 == 0) toggle(ids[std::size_t(step / 13) % 3], squires[std::size_t(step / 13) % 6]);
    net.step(pump);
  }

  std::string why;
  auto settled = [&] {
    why.clear();
    for (std::size_t c = 0; c < clients.size(); ++c) {
      engine::App& app = *clients[c];
      std::size_t shown_squires = 0;
      for (Entity knight : knights) {
        if (Loopback::copy_of(app, knight).has_value() != server.is_visible(ids[c], knight)) {
          why = fmt::format("client {}: knight {} shown {}", c, knight, server.is_visible(ids[c], knight));
          return false;
        }
      }
      for (Entity squire : squires) {
        const Follows* follows = Loopback::get<Follows>(app, squire);
        if (!server.is_visible(ids[c], squire)) {
          if (follows) return false;
          continue;
        }
        ++shown_squires;
        const Entity expected = Loopback::copy_of(app, world.get<Follows>(squire)->value).value_or(Entity::null());
        if (!follows || follows->value != expected) {
          why = fmt::format("client {}: squire {} follows {} instead of {}", c, squire,
                            follows ? follows->value : Entity::null(), expected);
          return false;
        }
      }
      if (app.world().resource<ReplicationClient>().referring_values() != shown_squires) {
        why = fmt::format("client {}: {} values kept", c, app.world().resource<ReplicationClient>().referring_values());
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(net.until(settled, 5000, pump)) << why;
  EXPECT_GT(proxy.dropped(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LossyReplication, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace mechanics_core::network::testing

namespace mechanics_core::network::testing {
namespace {

TEST(ConnectUserData, TheTicketTravelsWithItsLengthAndIsReadWhole) {
  struct Case {
    std::optional<std::vector<uint8_t>> ticket;
    std::size_t copied;
    std::vector<std::string> info, warn;
  };
  auto ticket_of = [](std::size_t size, uint8_t last) {
    std::vector<uint8_t> ticket(size);
    for (std::size_t i = 0; i < size; ++i) ticket[i] = static_cast<uint8_t>(i % 255 + 1);
    if (size > 0) ticket.back() = last;
    return ticket;
  };
  const Case cases[] = {
      {std::nullopt, 0, {}, {}},
      {ticket_of(0, 0), 0, {"Packing ticket: 0 bytes into 256 byte buffer"}, {}},
      {ticket_of(234, 7), 234, {"Packing ticket: 234 bytes into 256 byte buffer"}, {}},
      // Zero bytes at the end of a ticket are part of it.
      {ticket_of(200, 0), 200, {"Packing ticket: 200 bytes into 256 byte buffer"}, {}},
      // A ticket that fills the buffer behind its length, ending in a non-zero byte.
      {ticket_of(254, 9), 254, {"Packing ticket: 254 bytes into 256 byte buffer"}, {}},
      {ticket_of(256, 9), 254, {"Packing ticket: 256 bytes into 256 byte buffer"}, {"Ticket truncated from 256 to 254 bytes"}},
      {ticket_of(300, 9), 254, {"Packing ticket: 300 bytes into 256 byte buffer"}, {"Ticket truncated from 300 to 254 bytes"}},
  };
  for (const Case& c : cases) {
    engine::log::CaptureSink logs;
    const udp::UserData data = create_user_data(c.ticket);
    EXPECT_EQ(data[0] | (data[1] << 8), static_cast<int>(c.copied));
    for (std::size_t i = 0; i + 2 < data.size(); ++i) {
      EXPECT_EQ(data[i + 2], i < c.copied ? (*c.ticket)[i] : 0) << i;
    }
    const ConnectTicket read = unpack_ticket(data);
    if (c.copied == 0) {
      EXPECT_EQ(read.kind, ConnectTicket::Kind::None);
    } else {
      ASSERT_EQ(read.kind, ConnectTicket::Kind::Ticket);
      EXPECT_EQ(std::vector<uint8_t>(read.bytes.begin(), read.bytes.end()),
                std::vector<uint8_t>(c.ticket->begin(), c.ticket->begin() + static_cast<std::ptrdiff_t>(c.copied)));
    }
    EXPECT_EQ(logs.messages(engine::log::Level::Info, "mechanics_core::network"), c.info);
    EXPECT_EQ(logs.messages(engine::log::Level::Warn, "mechanics_core::network"), c.warn);
  }
}

TEST(ConnectUserData, ALengthPastTheBufferIsMalformed) {
  for (unsigned length : {255u, 256u, 0xffffu}) {
    udp::UserData data{};
    data[0] = static_cast<uint8_t>(length & 0xff);
    data[1] = static_cast<uint8_t>(length >> 8);
    const ConnectTicket read = unpack_ticket(data);
    EXPECT_EQ(read.kind, ConnectTicket::Kind::Malformed) << length;
    EXPECT_EQ(read.length, length);
    EXPECT_TRUE(read.bytes.empty());
  }
}

TEST(Replication, AnExitingServerSaysGoodbyeToItsClients) {
  Loopback net;
  engine::App& a = net.add_client(51);
  ASSERT_TRUE(net.until([&] { return net.all_connected(); }));
  net.world().send_event(engine::AppExit::success());
  ASSERT_TRUE(net.until([&] { return Loopback::status(a) == ConnectionStatus::Disconnected; }, 500));
  EXPECT_EQ(a.world().resource<ReplicationClient>().disconnect()->detail, "connection terminated by the server");
}

}  // namespace
}  // namespace mechanics_core::network::testing
