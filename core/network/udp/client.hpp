#pragma once
// The client end of the game's UDP link: one ENet peer to one server. Single-threaded like the
// server: poll() receives, send() queues, flush() sends. The connection counts as connected only
// once the server has accepted the HELLO that the client sends as soon as ENet has connected.
//
//   auto client = UdpClient::connect(settings);   // or why it could not even start
//   client->poll(messages);                       // status() may change here
//   if (client->status() == LinkStatus::Connected) client->send(channel, bytes);
//   client->flush();

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/network/udp/link.hpp"
#include "core/network/udp/server.hpp"
#include "engine/base/expected.hpp"

struct _ENetHost;
struct _ENetPeer;

namespace mechanics_core::network::udp {

enum class LinkStatus : uint8_t { Connecting, Connected, Disconnected };

struct ClientSettings {
  std::string server_ip;  // an IPv4 literal (ENet speaks IPv4 only)
  uint16_t port = 0;
  uint64_t client_id = 0;
  UserData user_data{};
  uint64_t fingerprint = 0;
  ChannelLayout channels;
};

struct ClientMessage {
  uint8_t channel = 0;
  std::vector<uint8_t> bytes;
};

class UdpClient {
 public:
  // Binds a local socket on any interface and port and starts connecting. Fails only when the
  // address is no IPv4 literal or no socket can be made.
  static engine::Expected<std::unique_ptr<UdpClient>, std::string> connect(ClientSettings settings);

  ~UdpClient();
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  // Appends the messages received since the last poll and follows the connection's status.
  void poll(std::vector<ClientMessage>& out);

  // Queues a message on `channel`; false when not connected or no such channel.
  bool send(std::size_t channel, std::span<const uint8_t> bytes);
  void flush();

  // Closes the connection from this side ("connection terminated by the client") and sends the
  // goodbye at once.
  void disconnect();

  LinkStatus status() const { return status_; }
  // Why the connection ended, once it has.
  std::optional<CloseCode> close_code() const { return close_; }
  uint64_t client_id() const { return settings_.client_id; }
  uint64_t bytes_received() const;
  // ENet's mean round-trip time of reliable messages, in seconds; known once the connection is
  // up (the handshake and the HELLO's answer have been acknowledged), none before and after.
  std::optional<double> round_trip_time() const;

 private:
  UdpClient(ClientSettings settings, _ENetHost* host, _ENetPeer* peer);
  void end(CloseCode code);

  ClientSettings settings_;
  _ENetHost* host_;
  _ENetPeer* peer_;
  LinkStatus status_ = LinkStatus::Connecting;
  std::optional<CloseCode> close_;
};

}  // namespace mechanics_core::network::udp
