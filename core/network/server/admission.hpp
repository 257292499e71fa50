#pragma once
// Admitting connected clients and cleaning up after those that leave.
//
// handle_connections runs once for each client the replication layer reports connected. It reads
// the Steam session ticket from the connection's user data (the ticket's bytes from offset 0, the
// rest zero; its length is the position after the last non-zero byte, and 256 zero bytes, or a
// buffer that ends in a non-zero byte, mean no ticket). A client without a ticket is admitted at
// once under a development identity, but only while DevelopmentAdmission is on; otherwise, and
// for every client that brings a ticket (the ticket check against the Steam Web API is not part
// of this server yet), it is disconnected.
//
// Development identities: the first ticketless client online is SteamID "1", email "1@steam",
// name "dev"; while it is online the next one is "2", "2@steam", "dev2", and so on (the lowest
// number not online), so that two development clients never share one stored record.
//
// handle_disconnections runs for every client whose connection ends: its pending admission, its
// client id in Teams and its pair in OnlinePlayers go, and its player entity is despawned, after a
// PlayerLeaving trigger that lets the store save the player one last time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/network/events.hpp"
#include "core/network/server/plugin.hpp"
#include "core/network/server_replication.hpp"
#include "core/player/components.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::network::server {

// Resource: whether clients without a ticket are admitted under a development identity. Off
// unless the server is started with its switch.
struct DevelopmentAdmission {
  bool enabled = false;
};

// Resource: the Steam Web API key and the Steam app id the ticket check uses. The key is a
// secret: it is never logged.
struct SteamConfig {
  std::string web_api_key;
  std::string app_id;
};

// Trigger: a player entity is about to be despawned because its client left.
struct PlayerLeaving {
  uint64_t client_id = 0;
  engine::Entity entity;
};

// The ticket length the user data carries: the position after its last non-zero byte, or 256
// (no ticket) for 256 zero bytes.
std::size_t ticket_length(std::span<const uint8_t> user_data);

// The development identity for the next ticketless client: the lowest n ≥ 1 whose "n@steam" is
// not online.
struct DevelopmentIdentity {
  std::string steam_id;
  std::string email;
  std::string name;
};
DevelopmentIdentity next_development_identity(const state::OnlinePlayers& online);

void handle_connections(engine::Trigger<ClientConnected> connected,
                        std::optional<engine::ResMut<UdpServerTransport>> transport,
                        std::optional<engine::Res<DevelopmentAdmission>> development,
                        engine::EventWriter<SpawnPlayerEvent> spawns, engine::ResMut<state::OnlinePlayers> online,
                        engine::ResMut<team::Teams> teams);

void handle_disconnections(engine::Trigger<ClientDisconnected> disconnected,
                           engine::ResMut<PendingAuthenticatedPlayers> pending,
                           engine::ResMut<state::OnlinePlayers> online, engine::ResMut<team::Teams> teams,
                           engine::Query<engine::Entity, const player::Player&> players, engine::Commands commands);

}  // namespace mechanics_core::network::server

namespace mechanics_core::network::server {

// The admission observers and their resources (DevelopmentAdmission off, unless present). The
// dedicated server adds it after the server network plugin.
struct AdmissionPlugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::network::server
