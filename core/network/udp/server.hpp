#pragma once
// The server end of the game's UDP link, on one ENet host. Single-threaded: poll() receives (the
// app calls it before each update), send() queues, flush() sends (after the update). A peer
// becomes a client only after a valid HELLO; until then it is nobody, and a peer that sends
// anything else, or does not finish its handshake in time, is refused with a reason code.
//
//   auto server = UdpServer::bind(settings);          // or the error text of the last address tried
//   server->poll(now, events);                        // Connected / Disconnected / Message
//   server->send(client_id, channel, bytes);
//   server->flush();
//
// Every client that was reported Connected is reported Disconnected exactly once, whichever side
// ended the connection and however.
//
// Hostile and unlucky peers. ENet takes a peer for every CONNECT datagram before the game sees
// anything, so the host has more peers than clients: `max_clients` for the game and
// `handshake_peers` more for connections under way (the ENet handshake, then the HELLO) and
// for connections closing. A HELLO that would make one client too many is refused "server full".
// A connection that has not finished ENet's own handshake `handshake_timeout` after it appeared
// is dropped silently, and one that sent no HELLO within `handshake_timeout` of finishing it is
// refused with its reason;
// a closing connection whose goodbye is not acknowledged within `closing_timeout` is let go.
// While a quarter or less of the peers are free, an address that holds more than
// `under_way_per_address` connections under way or closing loses its oldest ones. One poll
// handles at most `max_events_per_poll` events; the rest wait for the next.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/network/replication.hpp"
#include "core/network/udp/link.hpp"
#include "engine/base/expected.hpp"
#include "engine/time/duration.hpp"

struct _ENetHost;
struct _ENetPeer;

namespace mechanics_core::network::udp {

// The channels of both directions, in number order, with how each one's messages travel. A
// channel number is the same on both ends; ENet opens max(server, client) channels.
struct ChannelLayout {
  std::vector<Delivery> server;  // server to client
  std::vector<Delivery> client;  // client to server
  // The most bytes the server accepts in one message of each client channel (missing: none).
  std::vector<std::size_t> client_limits;

  std::size_t enet_channels() const { return std::max(server.size(), client.size()); }
};

struct ServerSettings {
  std::string bind_address = "0.0.0.0";
  uint16_t port = 0;  // 0: a free port of the system's choice
  ChannelLayout channels;
  uint64_t fingerprint = 0;  // the protocol fingerprint a HELLO must carry
  std::size_t max_clients = kMaxClients;
  std::size_t handshake_peers = 34;  // peers beyond the clients' (64 in all by default)
  engine::Duration handshake_timeout = engine::Duration::from_secs(5);
  engine::Duration closing_timeout = engine::Duration::from_secs(2);
  std::size_t under_way_per_address = 8;
  std::size_t max_events_per_poll = 512;
  // A client whose malformed or oversize messages pass this count within `strike_window` is
  // disconnected.
  std::size_t strike_limit = 16;
  engine::Duration strike_window = engine::Duration::from_secs(10);
};

struct ServerEvent {
  enum class Kind : uint8_t { Connected, Disconnected, Message };
  Kind kind = Kind::Message;
  uint64_t client_id = 0;
  uint8_t channel = 0;             // Message
  std::vector<uint8_t> bytes;      // Message
  CloseCode close = CloseCode::TimedOut;  // Disconnected
};

class UdpServer {
 public:
  // Binds the first address that `bind_address`:`port` resolves to and that can be bound. The
  // error is the description of the last failure ("could not resolve to any addresses" when
  // there was none to try). ENet is IPv4 only: IPv6 addresses are refused with that reason.
  static engine::Expected<std::unique_ptr<UdpServer>, std::string> bind(ServerSettings settings);

  ~UdpServer();
  UdpServer(const UdpServer&) = delete;
  UdpServer& operator=(const UdpServer&) = delete;

  // Appends what happened since the last poll: connects (after a valid HELLO), disconnects and
  // the messages of connected clients, in arrival order, at most `max_events_per_poll` of them
  // (the rest wait for the next poll). `now` is any monotonic clock; the time limits of
  // connections under way and closing are checked against it.
  void poll(engine::Duration now, std::vector<ServerEvent>& out);

  // Queues one message to a connected client on `channel`; false (nothing sent) when the client
  // is not connected or the channel does not exist.
  bool send(uint64_t client_id, std::size_t channel, std::span<const uint8_t> bytes);
  // Sends everything queued now.
  void flush();

  // Closes a client's connection from the server's side ("connection terminated by the server");
  // its Disconnected event follows at the next poll. An unknown client is left alone.
  void disconnect(uint64_t client_id);
  // Every connected client, then sends the goodbyes at once.
  void disconnect_all();

  // Counts a malformed message against the client; past the strike limit it is disconnected.
  void report_bad_message(uint64_t client_id, engine::Duration now);

  bool is_connected(uint64_t client_id) const;
  // The HELLO's user data of a connected client, or nullptr.
  const UserData* user_data(uint64_t client_id) const;
  // The connected clients, oldest connection first.
  std::vector<uint64_t> clients() const;
  uint16_t port() const;
  // How many ENet peers the host has: the clients' and those for connections under way.
  std::size_t peer_count() const;
  // The ENet peers in use by connections that are not clients (yet or any more).
  std::size_t peers_under_way() const;
  // Bytes the host put on the wire so far (ENet headers included) and received, and how many
  // datagrams it sent (ENet's counters: 32 bits, they wrap).
  uint64_t bytes_sent() const;
  uint64_t bytes_received() const;
  uint64_t datagrams_sent() const;

 private:
  struct Slot;
  struct Buffers;
  UdpServer(ServerSettings settings, _ENetHost* host);
  Slot* slot_of(_ENetPeer* peer);
  Slot* find(uint64_t client_id);
  const Slot* find(uint64_t client_id) const;
  void handle_hello(Slot& slot, std::span<const uint8_t> bytes, std::vector<ServerEvent>& out);
  void refuse(Slot& slot, CloseCode code);
  void close(Slot& slot, CloseCode code, std::vector<ServerEvent>* out);
  void let_go(Slot& slot);
  void sweep(engine::Duration now);
  void report_dropped(engine::Duration now);
  std::size_t client_count() const;

  ServerSettings settings_;
  std::unique_ptr<Buffers> buffers_;  // outlives the host, whose packets hold its buffers
  _ENetHost* host_;
  std::vector<Slot> slots_;  // one per ENet peer
  std::vector<ServerEvent> pending_;  // disconnects made between polls
  uint64_t connect_sequence_ = 0;
  engine::Duration now_;  // the last poll's time
  // Connections dropped unfinished since the last report: timed out, and crowded out.
  uint64_t dropped_late_ = 0;
  uint64_t dropped_crowded_ = 0;
  std::optional<engine::Duration> last_report_;
};

}  // namespace mechanics_core::network::udp
