// The UDP link on 127.0.0.1: the HELLO that opens a connection and each of its refusals, the
// disconnect reasons both ways, the size limits of a client's messages, and binding.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include <optional>

#include "core/network/udp/client.hpp"
#include "core/network/udp/enet_support.hpp"
#include "core/network/udp/server.hpp"

namespace mechanics_core::network::udp {
namespace {

using engine::Duration;

constexpr uint64_t kFingerprint = 0x5eed;

ChannelLayout layout() {
  ChannelLayout channels;
  channels.server = {Delivery::ReliableOrdered, Delivery::Unreliable, Delivery::ReliableOrdered};
  channels.client = {Delivery::ReliableOrdered, Delivery::Unreliable, Delivery::Unreliable};
  channels.client_limits = {1024, 0, 8};
  return channels;
}

Duration now() {
  return Duration::from_nanos(static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()));
}

struct Loop {
  std::unique_ptr<UdpServer> server;
  std::vector<std::unique_ptr<UdpClient>> clients;
  std::vector<ServerEvent> events;
  std::vector<std::vector<ClientMessage>> received;

  explicit Loop(ServerSettings settings = {}) {
    settings.bind_address = "127.0.0.1";
    settings.port = 0;
    settings.channels = layout();
    settings.fingerprint = kFingerprint;
    auto bound = UdpServer::bind(settings);
    EXPECT_TRUE(bound) << (bound ? "" : bound.error());
    server = std::move(*bound);
  }

  UdpClient& connect(uint64_t id, uint64_t fingerprint = kFingerprint) {
    ClientSettings settings;
    settings.server_ip = "127.0.0.1";
    settings.port = server->port();
    settings.client_id = id;
    settings.user_data[0] = static_cast<uint8_t>(id);
    settings.fingerprint = fingerprint;
    settings.channels = layout();
    auto made = UdpClient::connect(settings);
    EXPECT_TRUE(made);
    clients.push_back(std::move(*made));
    received.emplace_back();
    return *clients.back();
  }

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
    for (int i = 0; i < 3000; ++i) {
      pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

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
  ASSERT_TRUE(loop.server->send(42, 2, hello));
  ASSERT_TRUE(loop.until([&] { return !loop.received[0].empty(); }));
  EXPECT_EQ(loop.received[0][0].channel, 2);
  EXPECT_EQ(loop.received[0][0].bytes, std::vector<uint8_t>(hello, hello + 3));
}

TEST(UdpLink, RefusesAHelloWithReasonCodes) {
  struct Case {
    const char* what;
    uint64_t id;
    uint64_t fingerprint;
    CloseCode expected;
  };
  const Case cases[] = {
      {"client id 0", 0, kFingerprint, CloseCode::InvalidClientId},
      {"another protocol", 7, kFingerprint + 1, CloseCode::WrongProtocol},
      {"an id already connected", 42, kFingerprint, CloseCode::ClientIdInUse},
  };
  Loop loop;
  UdpClient& first = loop.connect(42);
  ASSERT_TRUE(loop.until([&] { return first.status() == LinkStatus::Connected; }));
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
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::optional<uint32_t> closed;

  explicit RawPeer(uint16_t port) {
    host = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    peer = enet_host_connect(host, &address, 3, 0);
  }
  ~RawPeer() { enet_host_destroy(host); }
  bool connected = false;
  void pump() {
    ENetEvent event;
    while (enet_host_service(host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) closed = event.data;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  void send(uint8_t channel, std::vector<uint8_t> bytes) {
    enet_peer_send(peer, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }
};

TEST(UdpLink, APeerWithoutAValidHelloIsRefused) {
  ServerSettings settings;
  settings.hello_timeout = Duration::from_millis(200);
  Loop loop(settings);
  RawPeer silent(loop.server->port());
  RawPeer short_hello(loop.server->port());
  RawPeer wrong_channel(loop.server->port());
  bool sent = false;
  ASSERT_TRUE(loop.until([&] {
    for (RawPeer* p : {&silent, &short_hello, &wrong_channel}) p->pump();
    if (!sent && short_hello.connected && wrong_channel.connected) {
      short_hello.send(0, std::vector<uint8_t>(kHelloSize - 1, 1));
      wrong_channel.send(2, encode_hello(Hello{kFingerprint, 3, {}}));
      sent = true;
    }
    return silent.closed && short_hello.closed && wrong_channel.closed;
  }));
  EXPECT_EQ(close_code_of(*silent.closed), CloseCode::NoHello);
  EXPECT_EQ(close_code_of(*short_hello.closed), CloseCode::BadHello);
  EXPECT_EQ(close_code_of(*wrong_channel.closed), CloseCode::BadHello);
  EXPECT_TRUE(loop.events.empty());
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
  for (int i = 0; i < 50; ++i) loop.pump();
  EXPECT_EQ(loop.count(ServerEvent::Kind::Disconnected, 1), 1u);
  EXPECT_EQ(loop.count(ServerEvent::Kind::Disconnected, 2), 1u);
  for (const auto& e : loop.events) {
    if (e.kind != ServerEvent::Kind::Disconnected) continue;
    EXPECT_EQ(close_text(e.close), e.client_id == 1 ? "connection terminated by the client"
                                                    : "connection terminated by the server");
  }
  EXPECT_EQ(leaving.close_code(), CloseCode::ClosedByClient);
  EXPECT_EQ(kicked.close_code(), CloseCode::ClosedByServer);
  EXPECT_TRUE(loop.server->clients().empty());
}

TEST(UdpLink, OversizeAndStrayMessagesAreDroppedThenTheClientIsCut) {
  ServerSettings settings;
  settings.strike_limit = 3;
  Loop loop(settings);
  UdpClient& client = loop.connect(5);
  ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Connected; }));

  const std::vector<uint8_t> small(8, 1), large(9, 1);
  client.send(2, small);
  client.send(2, large);  // over the channel's 8 bytes: dropped, one strike
  ASSERT_TRUE(loop.until([&] { return loop.count(ServerEvent::Kind::Message, 5) == 1; }));
  for (int i = 0; i < 20; ++i) loop.pump();
  EXPECT_EQ(loop.count(ServerEvent::Kind::Message, 5), 1u);
  EXPECT_EQ(client.status(), LinkStatus::Connected);

  for (int i = 0; i < 3; ++i) client.send(2, large);
  ASSERT_TRUE(loop.until([&] { return client.status() == LinkStatus::Disconnected; }));
  EXPECT_EQ(client.close_code(), CloseCode::TooManyBadMessages);
  EXPECT_EQ(loop.count(ServerEvent::Kind::Disconnected, 5), 1u);
}

TEST(UdpLink, BindingATakenPortNamesTheError) {
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

  settings.bind_address = "::1";
  auto ipv6 = UdpServer::bind(settings);
  ASSERT_FALSE(ipv6);
  EXPECT_EQ(ipv6.error(), kIpv6Refused);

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
