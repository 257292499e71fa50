#pragma once
// The server half of the replication layer, on the UDP link (udp/server.hpp).
//
// Before each update it receives: connects and disconnects become the ClientConnected and
// ClientDisconnected triggers, client events arrive as FromClient<T> (decoded by the wire codec;
// a message that does not decode is dropped and counted against its sender), acknowledgements
// are noted. After each update it collects the server events written, and every 15 ms (a
// replication tick) it sends each client what changed in the world it may see:
//
//   - structural changes (spawns, insertions, removals, despawns) in one reliable, ordered
//     message per tick;
//   - changed component values, only those changed, on the unreliable channel; a value is sent
//     again while it is newer than what the client acknowledged (after `resend_after`);
//   - then the server events, each stamped with the tick of the last structural message that
//     client was sent, so that it applies them only once it has that state.
//
// Visibility is a blacklist: every replicated entity reaches every client unless hidden from it
// (set_visible, idempotent). A client that is connected but not admitted (`admitted` says no:
// no player of its own yet) receives no world state and its client events are dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/network/udp/server.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/time/duration.hpp"

namespace mechanics_core::network {

struct Protocol;

struct ReplicationSettings {
  engine::Duration tick_period = engine::Duration::from_millis(1000 / 64);  // 15 ms
  engine::Duration ack_timeout = engine::Duration::from_secs(10);
  engine::Duration resend_after = engine::Duration::from_millis(100);
};

// Resource: the server-side connection object (per-client replication state).
class ReplicationServer {
 public:
  explicit ReplicationServer(ReplicationSettings settings = {});
  ~ReplicationServer();
  ReplicationServer(ReplicationServer&&) noexcept;
  ReplicationServer& operator=(ReplicationServer&&) noexcept;

  // True once the transport is in place: the server serves.
  bool running() const;

  // Hides an entity from a client or shows it again. Cheap and idempotent; takes effect at the
  // next replication tick. Unknown clients are ignored.
  void set_visible(uint64_t client_id, engine::Entity entity, bool visible);
  bool is_visible(uint64_t client_id, engine::Entity entity) const;
  // How many entities are hidden from a client (0 for unknown clients). Despawned entities are
  // forgotten by the next replication tick.
  std::size_t hidden_entities(uint64_t client_id) const;

  // The number of a client's connection: each connection gets a new one (0: not connected), so a
  // client that comes back under the same id is told apart from its earlier connection.
  uint64_t connection(uint64_t client_id) const;

  // The connected clients, in connection order.
  const std::vector<uint64_t>& clients() const;
  bool is_connected(uint64_t client_id) const;

  // The replication tick: how many ticks have run.
  uint64_t tick() const;

  // What was sent so far, in message payload bytes (the link's own headers not counted).
  struct Stats {
    uint64_t changes_bytes = 0;
    uint64_t update_bytes = 0;
    uint64_t event_bytes = 0;
    uint64_t values_sent = 0;
    uint64_t values_sent_again = 0;
  };
  const Stats& stats() const;

  // Whether a connected client may see the world and be heard (unset: every client may).
  std::function<bool(engine::World&, uint64_t client_id)> admitted;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Resource: the UDP transport of the server.
struct UdpServerTransport {
  std::unique_ptr<udp::UdpServer> server;
};

// The channels of the registered protocol as the link opens them, with the size limits of the
// client's messages: 64 bytes for an input, 1 KiB and a little for a chat line.
udp::ChannelLayout channel_layout(const Protocol& protocol);

// Disconnects a client through the transport (a client still connected is closed with "connection
// terminated by the server"; its ClientDisconnected trigger follows). Unknown clients: nothing.
void disconnect_client(engine::World& world, uint64_t client_id);

// The systems: receive in PreUpdate, send in PostUpdate, and on the update that asks the app to
// exit, every client is told goodbye.
struct ServerReplicationPlugin {
  void build(engine::App& app);
};

}  // namespace mechanics_core::network
