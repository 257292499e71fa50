#pragma once
// The server side of the game's networking. Both programs add the plugin; only the dedicated
// server ever writes a Server start request, so in the client it brings the replication layer and
// the UDP transport and otherwise stays idle.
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

// A client whose ticket Steam accepted and whose display name is awaited.
struct PendingAuthentication {
  engine::Duration start_time;  // wall-clock time since the Unix epoch
  std::string steam_id;
};

// Resource: the clients whose admission is under way.
struct PendingAuthenticatedPlayers {
  std::unordered_map<uint64_t, PendingAuthentication> entries;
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
