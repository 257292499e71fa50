// The UDP link on 127.0.0.1: the HELLO that opens a connection and each of its refusals, the
// disconnect reasons both ways, the size limits of a client's messages, binding, and a server
// that half-open connections, a full house and floods cannot lock.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include <optional>

#include "core/network/udp/client.hpp"
#include "core/network/udp/enet_support.hpp"
#include "core/network/tests/lossy_proxy.hpp"
#include "core/network/udp/server.hpp"

namespace mechanics_core::network::udp {
namespace {

using engine::Duration;
using testing::LossSettings;
using testing::LossyProxy;

// Both ends of a Loop are set up with this value unless a test hands connect() another one, so a
// mismatch is made by adding one to it.
constexpr uint64_t kFingerprint = 0x5eed;

// The place in each list is the channel number, and the two directions differ: on channel 2 the
// server's messages are reliable and ordered, while a client's are unreliable and held to 8 bytes.
// Server and clients get the same layout.
ChannelLayout layout() {
  ChannelLayout channels;
  channels.server = {Delivery::ReliableOrdered, Delivery::Unreliable, Delivery::ReliableOrdered};
  channels.client = {Delivery::ReliableOrdered, Delivery::Unreliable, Delivery::Unreliable};
  channels.client_limits = {1024, 0, 8};
  return channels;
}

// Taken from the steady clock, so the time handed to the server's poll cannot step backwards when
// the system clock is set.
Duration now() {
  return Duration::from_nanos(static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()));
}

// A server and its clients, all driven from the test's own thread: nothing moves unless someone
// pumps. clients[i] and received[i] belong together, and events gathers what every poll of the
// server reported until a test clears it.
struct Loop {
  std::unique_ptr<UdpServer> server;
  std::vector<std::unique_ptr<UdpClient>> clients;
  std::vector<ServerEvent> events;
  std::vector<std::vector<ClientMessage>> received;

  explicit Loop(ServerSettings settings = {}) {
    // Address, port, channels and fingerprint are overwritten here, so a test can vary only the
    // other settings, such as handshake_timeout or strike_limit. Port 0 lets the system pick a
    // free port, which connect() reads back from the server.
    settings.bind_address = "127.0.0.1";
    settings.port = 0;
    settings.channels = layout();
    settings.fingerprint = kFingerprint;
    auto bound = UdpServer::bind(settings);
    EXPECT_TRUE(bound) << (bound ? "" : bound.error());
    server = std::move(*bound);
  }

  // Returns before the server has answered: the caller pumps until the status changes. The
  // reference stays good when later calls grow the vector, since each client sits behind its own
  // unique_ptr.
  UdpClient& connect(uint64_t id, uint64_t fingerprint = kFingerprint) {
    ClientSettings settings;
    settings.server_ip = "127.0.0.1";
    settings.port = server->port();
    settings.client_id = id;
    // Only the low byte of the id fits here; id 42 gives 42, which the server must hand back from
    // user_data().
    settings.user_data[0] = static_cast<uint8_t>(id);
    settings.fingerprint = fingerprint;
    settings.channels = layout();
    auto made = UdpClient::connect(settings);
    EXPECT_TRUE(made);
    clients.push_back(std::move(*made));
    // One inbox per client, added in the same step, keeps the indices of received and clients
    // equal.
    received.emplace_back();
    return *clients.back();
  }

  // The server goes first, so what a client flushes at the end of one call is read by the server
  // in the next one. A handshake therefore needs several calls.
  void pump() {
    server->poll(now(), events);
    server->flush();
    for (std::size_t i = 0; i < clients.size(); ++i) {
      clients[i]->poll(received[i]);
      clients[i]->flush();
    }
  }

  // Pumps until `done` holds; false after about three seconds.
  bool until(const std::function<bool()>& done) {
    // The condition is tested after a pump, so even one that already holds costs a round. The
    // millisecond of sleep lets real time pass for the time limits under test.
    for (int i = 0; i < 3000; ++i) {
      pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Counts over everything still in events, not just the last poll, which is what lets a test show
  // that an event came exactly once.
  std::size_t count(ServerEvent::Kind kind, uint64_t id) const {
    std::size_t n = 0;
    for (const auto& e : events) n += e.kind == kind && e.client_id == id;
    return n;
  }
};

TEST(UdpLink, HelloAdmitsAClientWithItsUserData) {
  Loop loop;
  UdpClient& client = loop.connect(42);
  ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Connected; }));
  EXPECT_EQ(loop.count(ServerEvent::Kind::Connected, 42), 1u);
  ASSERT_NE(loop.server->user_data(42), nullptr);
  EXPECT_EQ((*loop.server->user_data(42))[0], 42);
  EXPECT_EQ(loop.server->clients(), std::vector<uint64_t>{42});

  const uint8_t hello[] = {1, 2, 3};
  // The message waits for the flush in the next pump. Channel 2 is reliable from the server, so
  // the wait below does not depend on luck.
  ASSERT_TRUE(loop.server->send(42, 2, hello));
  ASSERT_TRUE(loop.until([&] { return !loop.received[0].empty(); }));
  EXPECT_EQ(loop.received[0][0].channel, 2);
  EXPECT_EQ(loop.received[0][0].bytes, std::vector<uint8_t>(hello, hello + 3));
}

TEST(UdpLink, TheRoundTripIsKnownWhileConnected) {
  Loop loop;
  UdpClient& client = loop.connect(42);
  // Asked before the first pump, so no answer from the server can have been read.
  EXPECT_EQ(client.round_trip_time(), std::nullopt) << "nothing has gone both ways yet";
  ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Connected; }));
  auto rtt = client.round_trip_time();
  ASSERT_TRUE(rtt.has_value());
  EXPECT_GE(*rtt, 0.0);
  EXPECT_LT(*rtt, 1.0) << "a loopback round trip";
  // No pump follows: the round trip must be gone as soon as the client itself disconnects.
  client.disconnect();
  EXPECT_EQ(client.round_trip_time(), std::nullopt);
}

TEST(UdpLink, RefusesAHelloWithReasonCodes) {
  struct Case {
    const char* what;
    uint64_t id;
    uint64_t fingerprint;
    CloseCode expected;
  };
  // Each row is wrong in one way only: id 7 is free, so just its fingerprint can be refused, and
  // id 42 comes with the right fingerprint but belongs to the first client.
  const Case cases[] = {
      {"client id 0", 0, kFingerprint, CloseCode::InvalidClientId},
      {"another protocol", 7, kFingerprint + 1, CloseCode::WrongProtocol},
      {"an id already connected", 42, kFingerprint, CloseCode::ClientIdInUse},
  };
  Loop loop;
  UdpClient& first = loop.connect(42);
  ASSERT_TRUE(loop.until([&] { return first.status() == LinkStatus::Connected; }));
  // All the rows run against the same server while the first client stays connected; the last row
  // needs it there to hold id 42.
  for (const Case& c : cases) {
    UdpClient& client = loop.connect(c.id, c.fingerprint);
    ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Disconnected; })) << c.what;
    EXPECT_EQ(client.close_code(), c.expected) << c.what;
  }
  // Nobody but the first client was ever a client; it stays connected.
  EXPECT_EQ(loop.events.size(), 1u);
  EXPECT_EQ(first.status(), LinkStatus::Connected);
  EXPECT_EQ(loop.server->clients(), std::vector<uint64_t>{42});
}

// A bare ENet peer that says what the test wants, or nothing.
struct RawPeer {
  // The host owns the peer, so destroying the host frees both. That sends no disconnect to the
  // other side.
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  // Empty until ENet reports the disconnect, then the raw number that came with it;
  // close_code_of() turns it into a CloseCode.
  std::optional<uint32_t> closed;

  explicit RawPeer(uint16_t port) {
    // No address makes a host that only connects outwards: one peer, three channels as in
    // layout(), and no bandwidth limits.
    host = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    // This only queues the CONNECT; it leaves when pump() services the host.
    peer = enet_host_connect(host, &address, 3, 0);
  }
  ~RawPeer() { enet_host_destroy(host); }
  bool connected = false;
  void pump() {
    ENetEvent event;
    // A timeout of 0 never waits, so the loop takes the events at hand and returns, letting
    // several peers and the server share one thread.
    while (enet_host_service(host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) closed = event.data;
      // A received packet belongs to the receiver, which has to destroy it even when its content
      // is of no interest.
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  void send(uint8_t channel, std::vector<uint8_t> bytes) {
    // enet_packet_create copies the bytes, so the vector may go away at once. The packet is only
    // queued here and leaves with the next pump().
    enet_peer_send(peer, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }
};

TEST(UdpLink, APeerWithoutAValidHelloIsRefused) {
  ServerSettings settings;
  // Short, because the silent peer is closed by nothing but this limit, and until() gives up after
  // about three seconds.
  settings.handshake_timeout = Duration::from_millis(200);
  Loop loop(settings);
  RawPeer silent(loop.server->port());
  RawPeer short_hello(loop.server->port());
  RawPeer wrong_channel(loop.server->port());
  bool sent = false;
  ASSERT_TRUE(loop.until([&] {
    for (RawPeer* p : {&silent, &short_hello, &wrong_channel}) p->pump();
    // Both peers must have finished ENet's handshake before they can send, and the flag keeps the
    // bad messages to one each.
    if (!sent && short_hello.connected && wrong_channel.connected) {
      // One byte short of a HELLO, on the right channel.
      short_hello.send(0, std::vector<uint8_t>(kHelloSize - 1, 1));
      // A complete HELLO with the right fingerprint and a usable id, so the channel is all that is
      // wrong with it.
      wrong_channel.send(2, encode_hello(Hello{kFingerprint, 3, {}}));
      sent = true;
    }
    return silent.closed && short_hello.closed && wrong_channel.closed;
  }));
  EXPECT_EQ(close_code_of(*silent.closed), CloseCode::NoHello);
  EXPECT_EQ(close_code_of(*short_hello.closed), CloseCode::BadHello);
  EXPECT_EQ(close_code_of(*wrong_channel.closed), CloseCode::BadHello);
  // A peer refused before it became a client leaves no event, neither a connect nor a disconnect.
  EXPECT_TRUE(loop.events.empty());
}

// On a slow path ENet's handshake takes a good part of the time limit; the HELLO that follows it
// still has the whole limit of its own.
TEST(UdpLink, AHelloHasItsWholeTimeAfterASlowHandshake) {
  ServerSettings settings;
  // Counted from the end of the handshake, the HELLO arrives after 200 of these 400 ms. Counted
  // from the peer's first appearance it would arrive after 500 and be refused.
  settings.handshake_timeout = Duration::from_millis(400);
  Loop loop(settings);
  // Every datagram takes 150 ms each way: the server sees ENet's handshake end 300 ms after the
  // peer appeared, and the HELLO, sent 200 ms after the client's side of it ended, 500 ms after.
  LossyProxy proxy(loop.server->port(), LossSettings{.drop = 0, .duplicate = 0,
                                                     .max_delay = std::chrono::milliseconds(150),
                                                     .min_delay = std::chrono::milliseconds(150)});
  RawPeer slow(proxy.port());
  std::optional<std::chrono::steady_clock::time_point> connected_at;
  bool sent = false;
  ASSERT_TRUE(loop.until([&] {
    proxy.pump();
    slow.pump();
    // The client's side ends when the server's answer arrives, 150 ms after the peer appeared
    // there. The HELLO then leaves at about 350 ms and takes another 150 to arrive.
    if (slow.connected && !connected_at) connected_at = std::chrono::steady_clock::now();
    if (connected_at && !sent && std::chrono::steady_clock::now() - *connected_at > std::chrono::milliseconds(200)) {
      slow.send(0, encode_hello(Hello{kFingerprint, 9, {}}));
      sent = true;
    }
    // A refusal ends the wait too, so a failure shows at once in the check of closed below instead
    // of as a time-out.
    return loop.count(ServerEvent::Kind::Connected, 9) == 1 || slow.closed.has_value();
  }));
  EXPECT_FALSE(slow.closed.has_value());
  EXPECT_EQ(loop.server->clients(), std::vector<uint64_t>{9});
}

TEST(UdpLink, DisconnectsReachTheServerOnceWithTheirReason) {
  Loop loop;
  UdpClient& leaving = loop.connect(1);
  UdpClient& kicked = loop.connect(2);
  ASSERT_TRUE(loop.until([&] { return leaving.status() == LinkStatus::Connected && kicked.status() == LinkStatus::Connected; }));

  leaving.disconnect();
  loop.server->disconnect(2);
  loop.server->disconnect(2);  // a second call changes nothing
  ASSERT_TRUE(loop.until([&] {
    return loop.count(ServerEvent::Kind::Disconnected, 1) == 1 && kicked.status() == LinkStatus::Disconnected;
  }));
  // More rounds after both ends are known to be closed, so that a second Disconnected event would
  // have time to show up in the counts.
  for (int i = 0; i < 50; ++i) loop.pump();
  EXPECT_EQ(loop.count(ServerEvent::Kind::Disconnected, 1), 1u);
  EXPECT_EQ(loop.count(ServerEvent::Kind::Disconnected, 2), 1u);
  for (const auto& e : loop.events) {
    if (e.kind != ServerEvent::Kind::Disconnected) continue;
    EXPECT_EQ(close_text(e.close), e.client_id == 1 ? "connection terminated by the client"
                                                    : "connection terminated by the server");
  }
  // Each client knows who ended its connection: the one that left by its own call, the other from
  // the reason the server sent.
  EXPECT_EQ(leaving.close_code(), CloseCode::ClosedByClient);
  EXPECT_EQ(kicked.close_code(), CloseCode::ClosedByServer);
  EXPECT_TRUE(loop.server->clients().empty());
}

TEST(UdpLink, OversizeAndStrayMessagesAreDroppedThenTheClientIsCut) {
  ServerSettings settings;
  // The client is cut when its strikes exceed this number, not when they reach it: three are borne
  // and the fourth ends the connection.
  settings.strike_limit = 3;
  Loop loop(settings);
  UdpClient& client = loop.connect(5);
  ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Connected; }));

  // Exactly the 8 bytes that layout() allows a client on channel 2, and one byte more.
  const std::vector<uint8_t> small(8, 1), large(9, 1);
  client.send(2, small);
  client.send(2, large);  // over the channel's 8 bytes: dropped, one strike
  ASSERT_TRUE(loop.until([&] { return loop.count(ServerEvent::Kind::Message, 5) == 1; }));
  // The small message went first, so its arrival does not prove the large one was handled. These
  // rounds give the server time to take it in before the count is checked again.
  for (int i = 0; i < 20; ++i) loop.pump();
  EXPECT_EQ(loop.count(ServerEvent::Kind::Message, 5), 1u);
  EXPECT_EQ(client.status(), LinkStatus::Connected);

  // Three strikes in all is the limit, not past it: still connected.
  for (int i = 0; i < 2; ++i) client.send(2, large);
  client.send(2, small);  // arrives after the two, in order
  ASSERT_TRUE(loop.until([&] { return loop.count(ServerEvent::Kind::Message, 5) == 2; }));
  for (int i = 0; i < 20; ++i) loop.pump();
  EXPECT_EQ(client.status(), LinkStatus::Connected);

  // One strike from the first part, two from the second and this one make four, over the limit of
  // three.
  client.send(2, large);  // the fourth
  ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Disconnected; }));
  EXPECT_EQ(client.close_code(), CloseCode::TooManyBadMessages);
  EXPECT_EQ(loop.count(ServerEvent::Kind::Disconnected, 5), 1u);
}

// A plain UDP socket on its own loopback address that sends ENet CONNECTs and never answers the
// server's reply: each one leaves a half-open connection on the server.
class HalfOpenSender {
 public:
  // Sends from an address of its own, so that the server can tell this sender from players on
  // 127.0.0.1. The local port stays 0 and is picked by the system.
  HalfOpenSender(const char* from, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
  }
  ~HalfOpenSender() { ::close(fd_); }

  void send_connects(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      ENetProtocolHeader header{};
      // The highest peer id is ENet's mark for a sender that has no peer yet, the form a CONNECT
      // must have. The flag says that the sentTime field follows in the header.
      header.peerID = ENET_HOST_TO_NET_16(static_cast<enet_uint16>(ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                                         static_cast<enet_uint16>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
      header.sentTime = ENET_HOST_TO_NET_16(1);
      ENetProtocolConnect connect{};
      // A CONNECT has to ask for an acknowledgement. The server's reply goes unread, which is what
      // leaves the connection half open.
      connect.header.command = static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_CONNECT) |
                               static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
      // 0xFF is the channel ENet uses for commands about the connection itself rather than a data
      // channel.
      connect.header.channelID = 0xFF;
      connect.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
      connect.incomingSessionID = 0xFF;
      connect.outgoingSessionID = 0xFF;
      connect.mtu = ENET_HOST_TO_NET_32(1400);
      connect.windowSize = ENET_HOST_TO_NET_32(32768);
      connect.channelCount = ENET_HOST_TO_NET_32(3);
      connect.packetThrottleInterval = ENET_HOST_TO_NET_32(5000);
      connect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
      connect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
      // ENet drops a CONNECT whose address, port and connect id match a peer it already has, so
      // all but the first would be lost without a new id. The byte order does not matter, as the
      // id is only compared.
      connect.connectID = ++next_id_;  // a new connection each time
      // Header and command lie back to back, as ENet reads them from a datagram.
      std::array<uint8_t, sizeof header + sizeof connect> datagram{};
      std::memcpy(datagram.data(), &header, sizeof header);
      std::memcpy(datagram.data() + sizeof header, &connect, sizeof connect);
      EXPECT_EQ(::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_),
                static_cast<ssize_t>(datagram.size()));
    }
  }

 private:
  int fd_ = -1;
  sockaddr_in to_{};
  uint32_t next_id_ = 0x5000;
};

TEST(UdpLink, HalfOpenConnectionsDoNotKeepAPlayerOut) {
  struct Case {
    const char* what;
    uint32_t connects;
  };
  // Thirty fill every peer of a host sized for the clients alone; a hundred are more than the host
  // has, so only the address limit frees room before the handshake time-out would.
  for (const Case c : {Case{"thirty", 30}, Case{"a hundred", 100}}) {
    SCOPED_TRACE(c.what);
    Loop loop;
    HalfOpenSender flood("127.0.0.2", loop.server->port());
    flood.send_connects(c.connects);
    // Lets the datagrams reach the server's socket, so that the one pump below finds them and the
    // half-open connections are there before the player comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.pump();  // the server takes its peers for them
    const auto start = std::chrono::steady_clock::now();
    UdpClient& player = loop.connect(7);
    ASSERT_TRUE(loop.until([&] { return player.status() == LinkStatus::Connected; }));
    // Tighter than the wait itself, which would allow about three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(loop.server->clients(), std::vector<uint64_t>{7});
  }
}

TEST(UdpLink, HalfOpenConnectionsAreLetGoAfterTheHandshakeTimeLimit) {
  ServerSettings settings;
  settings.handshake_timeout = Duration::from_millis(300);
  Loop loop(settings);
  HalfOpenSender flood("127.0.0.2", loop.server->port());
  flood.send_connects(5);
  // All five must be seen as under way first; otherwise the wait for 0 below could succeed before
  // any had been taken in.
  ASSERT_TRUE(loop.until([&] { return loop.server->peers_under_way() == 5; }));
  const auto appeared = std::chrono::steady_clock::now();
  ASSERT_TRUE(loop.until([&] { return loop.server->peers_under_way() == 0; }));
  // Below the 300 ms limit on purpose: the clock starts only after the pump that showed all five,
  // a little later than the server first saw them.
  EXPECT_GE(std::chrono::steady_clock::now() - appeared, std::chrono::milliseconds(250));
}

TEST(UdpLink, TheClientBeyondTheLimitIsRefusedServerFull) {
  Loop loop;
  // The host needs peers beyond its clients: without a spare one ENet could not finish the extra
  // client's handshake, and there would be no connection on which to tell it why it is refused.
  EXPECT_GT(loop.server->peer_count(), kMaxClients);
  for (uint64_t id = 1; id <= kMaxClients; ++id) loop.connect(id);
  ASSERT_TRUE(loop.until([&] { return loop.server->clients().size() == kMaxClients; }));

  // This id and the 32 below must lie outside 1 to kMaxClients, or the refusal could be for an id
  // in use.
  UdpClient& extra = loop.connect(31);
  ASSERT_TRUE(loop.until([&] { return extra.status() == LinkStatus::Disconnected; }));
  EXPECT_EQ(extra.close_code(), CloseCode::ServerFull);
  EXPECT_EQ(close_text(*extra.close_code()), "refused: server full");
  EXPECT_EQ(loop.count(ServerEvent::Kind::Connected, 31), 0u);

  // A place that frees up is taken by the next to come.
  loop.clients[0]->disconnect();
  // Connects with no pump since the other client left, so the leaving and the new handshake run
  // through the same rounds.
  UdpClient& next = loop.connect(32);
  ASSERT_TRUE(loop.until([&] { return next.status() == LinkStatus::Connected; }));
  EXPECT_EQ(loop.server->clients().size(), kMaxClients);
}

TEST(UdpLink, OnePollHandlesAtMostItsShareOfEvents) {
  ServerSettings settings;
  settings.max_events_per_poll = 10;
  Loop loop(settings);
  UdpClient& client = loop.connect(5);
  ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Connected; }));
  // Drops the Connected event, so the counts of 10 and 25 below are of messages alone.
  loop.events.clear();

  // Each message holds its own number, which lets the end of the test check the order as well as
  // the count.
  for (uint8_t i = 0; i < 25; ++i) client.send(0, std::vector<uint8_t>{i});
  client.flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A single poll instead of pump() or until(), since the share of one call is what is measured.
  // With all 25 waiting it must stop at 10, leaving 15 for later polls.
  loop.server->poll(now(), loop.events);
  EXPECT_EQ(loop.events.size(), 10u);
  // The rest come in later polls, in order, none lost.
  ASSERT_TRUE(loop.until([&] { return loop.events.size() == 25; }));
  for (std::size_t i = 0; i < loop.events.size(); ++i) {
    EXPECT_EQ(loop.events[i].bytes, std::vector<uint8_t>{static_cast<uint8_t>(i)});
  }
}

// The server's messages of every size, over rounds in which the buffers of the messages already
// delivered come back into use: each arrives whole, with its own bytes, in order.
TEST(UdpLink, MessagesOfEverySizeArriveIntact) {
  Loop loop;
  UdpClient& client = loop.connect(7);
  ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Connected; }));
  // An empty message counts as one too. The sizes go just below, at and above 64, and at and above
  // 4096; those from 1500 up do not fit in one ENet datagram and travel in fragments.
  const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 1000, 1500, 4096, 4097, kLargestMessage};
  std::vector<std::vector<uint8_t>> sent;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t size : sizes) {
      std::vector<uint8_t> message(size);
      // The message's number shifts the pattern, so equal sizes differ from round to round: the 64
      // byte message starts with 3 in the first round and 13 in the second. Bytes left over from
      // an earlier message would show.
      for (std::size_t i = 0; i < size; ++i) message[i] = static_cast<uint8_t>(i * 7 + sent.size());
      ASSERT_TRUE(loop.server->send(7, 2, message));
      sent.push_back(std::move(message));
    }
    // Everything must be delivered before the next round starts, or the buffers would still be in
    // use and none could come back.
    ASSERT_TRUE(loop.until([&] { return loop.received[0].size() == sent.size(); })) << "round " << round;
  }
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(loop.received[0][i].channel, 2);
    EXPECT_EQ(loop.received[0][i].bytes, sent[i]) << "message " << i << " of " << sent[i].size() << " bytes";
  }
}

// One poll takes in everything that reached the socket before it, even when a connection finishing
// its handshake lies in front of another client's messages.
TEST(UdpLink, OnePollDeliversAllThatArrivedBehindAHandshake) {
  Loop loop;
  UdpClient& first = loop.connect(5);
  ASSERT_TRUE(loop.until([&] { return first.status() == LinkStatus::Connected; }));
  loop.events.clear();

  // The second client's handshake, one step at a time: its CONNECT, the server's answer, then its
  // acknowledgement and HELLO, queued in the server's socket ahead of the first client's messages.
  UdpClient& second = loop.connect(6);
  // The clients and the server are driven by hand from here on, because loop.pump() would let the
  // server read the HELLO too early.
  second.flush();
  loop.server->poll(now(), loop.events);
  loop.server->flush();
  // The server is not polled in these rounds, so whatever the second client sends in answer stays
  // in the server's socket.
  for (int i = 0; i < 3; ++i) {
    second.poll(loop.received[1]);
    second.flush();
  }
  // Sent after the second client's datagrams, so these three lie behind them in the same socket.
  for (uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(first.send(0, std::vector<uint8_t>{i}));
  first.flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // One call must both admit client 6 and go on to the three messages; a poll that stopped at the
  // finished handshake would leave the second count at 0.
  loop.server->poll(now(), loop.events);
  EXPECT_EQ(loop.count(ServerEvent::Kind::Connected, 6), 1u);
  EXPECT_EQ(loop.count(ServerEvent::Kind::Message, 5), 3u);
}

TEST(UdpLink, BindingATakenPortNamesTheError) {
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the system picks a free one, and getsockname reads which. The
  // socket stays open until the server has tried the same port.
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);

  ServerSettings settings;
  settings.bind_address = "127.0.0.1";
  settings.port = ntohs(address.sin_port);
  auto taken = UdpServer::bind(settings);
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().find("Address already in use"), std::string::npos) << taken.error();
  close(holder);

  // An IPv6 address is refused with a text of its own, the same for the server here and for the
  // client at the end.
  settings.bind_address = "::1";
  auto ipv6 = UdpServer::bind(settings);
  ASSERT_FALSE(ipv6);
  EXPECT_EQ(ipv6.error(), kIpv6Refused);

  // Not a host name that can be resolved, so only the failure is checked and not its text, which
  // may differ between systems.
  settings.bind_address = "no such host.invalid";
  EXPECT_FALSE(UdpServer::bind(settings));

  ClientSettings client;
  client.server_ip = "::1";
  auto refused = UdpClient::connect(client);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kIpv6Refused);
}

}  // namespace
}  // namespace mechanics_core::network::udp
