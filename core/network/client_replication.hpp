#pragma once
// The client half of the replication layer, on the UDP link (udp/client.hpp).
//
// Before each update it receives: it follows the connection's status, applies the server's
// structural changes (spawning a local entity for each server entity and keeping the mapping in
// ServerEntityMap; a component value that names a server entity names the client's current copy
// of it, or the null entity while the client has none, even across hiding and showing), applies
// value updates that are newer than what it holds (once the structure they need has arrived),
// acknowledges them, and hands server events to this program's queues as plain T, each only once
// the state it was stamped with has been applied. After each update it sends the client events
// written since (plain T, as the client's systems write them).
//
//   auto started = start_connection(world, ConnectRequest{"127.0.0.1", 5000, client_id_now(), create_user_data(ticket)});
//   ...
//   world.resource<ReplicationClient>().status();   // Connecting, Connected, Disconnected

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/network/udp/client.hpp"
#include "engine/app/app.hpp"
#include "engine/base/expected.hpp"

namespace mechanics_core::network {

// Why the client's connection ended, by kind.
enum class ClientDisconnectKind : uint8_t {
  Transport,        // the transport ended it: time-out, refusal, a goodbye from the server
  ClosedByClient,   // this side closed it
  ClosedByServer,   // the server's replication layer closed it
  Serialization,    // a message could not be encoded
  Deserialization,  // a message could not be decoded
  InvalidChannel,   // a message arrived on a channel that does not exist
  SendChannel,      // a send channel failed
  ReceiveChannel,   // a receive channel failed
};

struct ClientDisconnect {
  ClientDisconnectKind kind = ClientDisconnectKind::Transport;
  std::string detail;  // the link's description: "refused: client id 0 is not a valid id"
};

enum class ConnectionStatus : uint8_t { Connecting, Connected, Disconnected };

// Resource: the replication client of one connection.
class ReplicationClient {
 public:
  ReplicationClient();
  ~ReplicationClient();
  ReplicationClient(ReplicationClient&&) noexcept;
  ReplicationClient& operator=(ReplicationClient&&) noexcept;

  ConnectionStatus status() const;
  // Why it ended, once it has.
  const std::optional<ClientDisconnect>& disconnect() const;
  // The server tick of the last structural changes applied.
  uint64_t changes_tick() const;
  // Server events held until their state arrives.
  std::size_t held_events() const;
  // Component values kept as they arrived because they name server entities: each is rewritten
  // again when an entity it names arrives or leaves.
  std::size_t referring_values() const;

  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Resource: the UDP transport of the client.
struct UdpClientTransport {
  std::unique_ptr<udp::UdpClient> client;
  uint64_t client_id() const { return client ? client->client_id() : 0; }
};

struct ConnectRequest {
  std::string ip;  // an IPv4 literal
  uint16_t port = 0;
  uint64_t client_id = 0;
  udp::UserData user_data{};
};

// Creates the replication client and the transport and inserts them (replacing earlier ones);
// the error is why no connection could even start (an IPv6 address, no socket).
engine::Expected<void, std::string> start_connection(engine::World& world, const ConnectRequest& request);

// Closes the connection from this side and sends the goodbye at once.
void close_connection(engine::World& world);

// The client id of a connection made now: whole milliseconds since the Unix epoch times 1000,
// plus a suffix from 0 to 999 that starts at random in each program and counts up with each id,
// so that two clients connecting in the same millisecond (of one program or of two) get different
// ids. Never 0, which the server refuses.
uint64_t client_id_now();
// The id for `millis` and `suffix` (taken modulo 1000); 1 instead of 0.
uint64_t client_id_at(uint64_t millis, uint32_t suffix);

// The 256 bytes of connection user data (connect_ticket.hpp): the ticket's length in two bytes,
// then its first 254 bytes at most, zero-padded ("Packing ticket: {} bytes into {} byte buffer";
// "Ticket truncated from {} to {} bytes" when it does not fit); all zero without a ticket.
udp::UserData create_user_data(const std::optional<std::vector<uint8_t>>& ticket);

struct ClientReplicationPlugin {
  void build(engine::App& app);
};

}  // namespace mechanics_core::network
