#pragma once
// The server side of the game's networking. Both programs add the plugin; only the dedicated
// server ever writes a Server start request, so in the client it brings the replication layer
// (with its local delivery for practice), the HTTP requests and the UDP transport and otherwise
// stays idle.
//
// On entering ServerState::Connecting, start_server binds the UDP socket from the pending Server
// request and puts the connection object and the transport in place; once the replication layer
// reports the server running, check_connection_status moves the server to Connected.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/network/registration.hpp"
#include "core/network/server_replication.hpp"
#include "core/state/app_state.hpp"
#include "core/network/udp/server.hpp"
#include "engine/app/app.hpp"
#include "engine/base/expected.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/duration.hpp"

namespace mechanics_core::network::server {

// Event inside the server process (never sent over the network): the start parameters, written
// once by the command line. It is kept until start_server has read it, whenever the content
// loading lets the server reach ServerState::Connecting.
struct Server {
  uint16_t port = 5000;
  std::optional<std::string> api;
  std::optional<std::string> db_path;
  std::optional<std::vector<std::string>> public_ips;
  std::string bind_address = "0.0.0.0";
  std::string steam_api_key;
  std::string steam_app_id;
  std::optional<std::vector<std::string>> team_a;
  std::optional<std::vector<std::string>> team_b;
};

// Event: an admitted player to spawn (from the admission to the store).
struct SpawnPlayerEvent {
  uint64_t client_id = 0;
  std::string name;
  std::string email;
};

// One client's admission under way, from its connection with a ticket to its spawn request or
// its turning away.
struct PendingAuthentication {
  uint64_t number = 0;            // the admission's number; the replies to its requests carry it
  engine::Duration connected_at;  // wall-clock time since the Unix epoch
  // Once Steam accepted the ticket (the display name is awaited from then on): when, and the SteamID.
  std::optional<engine::Duration> start_time;
  std::string steam_id;

  bool accepted() const { return start_time.has_value(); }
};

// Resource: the one table of the admissions under way, and the one place where they end. The
// admission (core/network/server/admission.hpp) begins an entry when a client with a ticket
// connects, marks it when Steam accepts the ticket, and ends it when the client is spawned,
// turned away, timed out or gone. A reply for an admission that is no longer the client's
// current one finds nothing and changes nothing.
class PendingAuthenticatedPlayers {
 public:
  // Begins an admission for the client (replacing one it had) and returns its number.
  uint64_t begin(uint64_t client_id, engine::Duration now);
  // Steam accepted the client's ticket: its name is awaited from `now` on.
  void accept(uint64_t client_id, std::string steam_id, engine::Duration now);
  // Ends the client's admission, whatever its phase; false when it had none.
  bool end(uint64_t client_id);

  // The client's admission if it is the one with this number.
  const PendingAuthentication* current(uint64_t client_id, uint64_t number) const;
  const PendingAuthentication* find(uint64_t client_id) const;
  bool contains(uint64_t client_id) const { return entries_.contains(client_id); }
  // Whether Steam has accepted the client's ticket and its name is awaited.
  bool awaiting_name(uint64_t client_id) const;
  bool empty() const { return entries_.empty(); }
  const std::unordered_map<uint64_t, PendingAuthentication>& entries() const { return entries_; }

 private:
  std::unordered_map<uint64_t, PendingAuthentication> entries_;
  uint64_t last_number_ = 0;
};

// What create_server gives: the connection object and the transport.
struct CreatedServer {
  ReplicationServer server;
  UdpServerTransport transport;
};

// Binds the UDP socket and creates the transport; the error is the fatal start-up message
// ("Failed to bind to {}:{}: {}").
engine::Expected<CreatedServer, std::string> create_server(uint16_t port, const std::string& bind_address,
                                                           const std::optional<std::vector<std::string>>& public_ips,
                                                           const udp::ChannelLayout& channels, uint64_t fingerprint);

// The public addresses clients reach the server under, each text parsed as a complete IPv4 or
// IPv6 literal with `port`; texts that do not parse are logged at warn and left out.
std::vector<std::string> public_addresses(const std::vector<std::string>& texts, uint16_t port);

// Whether a connected client has a player entity of its own yet (the replication gate).
bool has_player(engine::World& world, uint64_t client_id);

engine::Result start_server(engine::EventReader<Server> requests, engine::Res<Protocol> protocol,
                            engine::Commands commands);
void check_connection_status(std::optional<engine::Res<ReplicationServer>> server,
                             engine::NextState<state::ServerState>& next);

struct Plugin {
  void build(engine::App& app);
};

}  // namespace mechanics_core::network::server
