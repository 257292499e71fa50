#include "core/network/server/admission.hpp"

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace mechanics_core::network::server {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network::server"};

void disconnect(std::optional<engine::ResMut<UdpServerTransport>>& transport, uint64_t client_id) {
  if (transport && (*transport)->server) (*transport)->server->disconnect(client_id);
}

}  // namespace

std::size_t ticket_length(std::span<const uint8_t> user_data) {
  for (std::size_t i = user_data.size(); i > 0; --i) {
    if (user_data[i - 1] != 0) return i;
  }
  return user_data.size();
}

DevelopmentIdentity next_development_identity(const state::OnlinePlayers& online) {
  for (uint64_t n = 1;; ++n) {
    std::string email = fmt::format("{}@steam", n);
    if (online.client_of(email)) continue;
    return {std::to_string(n), std::move(email), n == 1 ? std::string("dev") : fmt::format("dev{}", n)};
  }
}

void handle_connections(engine::Trigger<ClientConnected> connected,
                        std::optional<engine::ResMut<UdpServerTransport>> transport,
                        std::optional<engine::Res<DevelopmentAdmission>> development,
                        engine::EventWriter<SpawnPlayerEvent> spawns, engine::ResMut<state::OnlinePlayers> online,
                        engine::ResMut<team::Teams> teams) {
  const uint64_t client = connected->client_id;
  logger.info("Client {} attempting to connect", client);
  const udp::UserData* user_data =
      transport && (*transport)->server ? (*transport)->server->user_data(client) : nullptr;
  if (user_data == nullptr) {
    logger.error("No user_data found for client {}", client);
    disconnect(transport, client);
    return;
  }
  logger.info("Raw user_data length: {}", user_data->size());
  const std::size_t length = ticket_length(*user_data);
  logger.info("Parsed ticket length: {} bytes", length);

  if (length != user_data->size()) {
    // The ticket is a credential: only its length is ever logged.
    logger.warn("Client {} brings a Steam ticket of {} bytes, but this server cannot check tickets: turned away",
                client, length);
    disconnect(transport, client);
    return;
  }
  if (!development || !(*development)->enabled) {
    logger.warn("Client {} brings no Steam ticket and development admission is off: turned away", client);
    disconnect(transport, client);
    return;
  }
  DevelopmentIdentity identity = next_development_identity(*online);
  spawns.send(SpawnPlayerEvent{client, identity.name, identity.email});
  online->insert(client, identity.email);
  teams->update_player_connection(identity.steam_id, client, identity.name);
}

void handle_disconnections(engine::Trigger<ClientDisconnected> disconnected,
                           engine::ResMut<PendingAuthenticatedPlayers> pending,
                           engine::ResMut<state::OnlinePlayers> online, engine::ResMut<team::Teams> teams,
                           engine::Query<engine::Entity, const player::Player&> players, engine::Commands commands) {
  const uint64_t client = disconnected->client_id;
  pending->entries.erase(client);
  teams->disconnect_player(client);
  online->remove_by_client(client);
  for (auto [entity, player] : players) {
    if (player.value != client) continue;
    logger.info("Despawning entity of player: {} -- {}", client, disconnected->reason);
    commands.trigger(PlayerLeaving{client, entity});
    commands.entity(entity).despawn_recursive();
    return;
  }
}

}  // namespace mechanics_core::network::server

namespace mechanics_core::network::server {

void AdmissionPlugin::build(engine::App& app) const {
  app.init_resource<DevelopmentAdmission>();
  app.init_resource<PendingAuthenticatedPlayers>();
  app.add_event<SpawnPlayerEvent>();
  app.add_observer(handle_connections);
  app.add_observer(handle_disconnections);
}

}  // namespace mechanics_core::network::server
