#pragma once
// Admitting connected clients and cleaning up after those that leave.
//
// handle_connections runs once for each client the replication layer reports connected. It reads
// the Steam session ticket from the connection's user data (core/network/connect_ticket.hpp: the
// ticket's length in two bytes, then the ticket). A client with a ticket has it checked against
// the Steam Web API (steam_admission.hpp: the verdict, the admission rules, the display name,
// the spawn request). A client without a ticket is admitted at once under a development
// identity, but only while DevelopmentAdmission is on; otherwise it is disconnected, and so is a
// client whose user data names an impossible ticket length.
//
// Development identities: the first ticketless client online is SteamID "1", email "1@steam",
// name "dev"; while it is online the next one is "2", "2@steam", "dev2", and so on (the lowest
// number not online), so that two development clients never share one stored record.
//
// handle_disconnections runs for every client whose connection ends: its admission under way
// (PendingAuthenticatedPlayers), its client id in Teams and its pair in OnlinePlayers go, and its
// player entity is despawned, after a PlayerLeaving trigger that lets the store save the player
// one last time.
//
// The ticket is a credential: only its length is logged.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/network/events.hpp"
#include "core/network/server/plugin.hpp"
#include "core/network/server/steam_admission.hpp"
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

// Trigger: a player entity is about to be despawned because its client left.
struct PlayerLeaving {
  uint64_t client_id = 0;
  engine::Entity entity;
};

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
                        std::optional<engine::Res<SteamConfig>> steam_config, engine::Res<SteamWebApi> steam_api,
                        engine::ResMut<PendingAuthenticatedPlayers> pending, engine::Res<engine::Clocks> clocks,
                        engine::EventWriter<SpawnPlayerEvent> spawns, engine::ResMut<state::OnlinePlayers> online,
                        engine::ResMut<team::Teams> teams, engine::Commands commands);

void handle_disconnections(engine::Trigger<ClientDisconnected> disconnected,
                           engine::ResMut<PendingAuthenticatedPlayers> pending,
                           engine::ResMut<state::OnlinePlayers> online, engine::ResMut<team::Teams> teams,
                           engine::Query<engine::Entity, const player::Player&> players, engine::Commands commands);

}  // namespace mechanics_core::network::server

namespace mechanics_core::network::server {

// The admission observers and their resources (DevelopmentAdmission off, unless present; the
// Steam Web API at its public address, unless a SteamWebApi is present), the HTTP client, and
// the two systems that end stalled admissions, every frame while the server is connected and
// running. The dedicated server adds it after the server network plugin.
struct AdmissionPlugin {
  void build(engine::App& app) const;
};

}  // namespace mechanics_core::network::server
