/*
 * Decides what becomes of a client when its connection opens, and clears up when it closes. The
 * user data picks the path: a ticket opens a numbered entry in PendingAuthenticatedPlayers and
 * starts a check, while no ticket leads to a development identity or a disconnect. Both observers
 * share the pending entries, OnlinePlayers and Teams: what is recorded there under a client id is
 * removed under the same id when that client leaves.
 */
#include "core/network/server/admission.hpp"

#include <fmt/format.h>

#include "core/network/connect_ticket.hpp"
#include "core/state/app_state.hpp"
#include "engine/http/http.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::server {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network::server"};

bool server_is_running(std::optional<engine::Res<ReplicationServer>> server) { return server && (*server)->running(); }

// Does nothing without a transport or its server, so a caller may use it even when that absence is
// why the user data was not found.
void disconnect(std::optional<engine::ResMut<UdpServerTransport>>& transport, uint64_t client_id) {
  if (transport && (*transport)->server) (*transport)->server->disconnect(client_id);
}

}  // namespace

// Only emails are compared, and gaps are filled: with "1@steam" and "3@steam" online, n stops at 2
// and gives "2", "2@steam", "dev2". Nothing is reserved here, so the caller must insert the email
// before the next call or two clients get the same identity.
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
                        std::optional<engine::Res<SteamConfig>> steam_config, engine::Res<SteamWebApi> steam_api,
                        engine::ResMut<PendingAuthenticatedPlayers> pending, engine::Res<engine::Clocks> clocks,
                        engine::EventWriter<SpawnPlayerEvent> spawns, engine::ResMut<state::OnlinePlayers> online,
                        engine::ResMut<team::Teams> teams, engine::Commands commands) {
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
  const ConnectTicket ticket = unpack_ticket(*user_data);
  if (ticket.kind == ConnectTicket::Kind::Malformed) {
    logger.error("Client {} names a ticket of {} bytes, more than its user data holds - disconnecting", client,
                 ticket.length);
    disconnect(transport, client);
    return;
  }
  // The ticket is a credential: only its length is ever logged.
  logger.info("Parsed ticket length: {} bytes", ticket.length);
  logger.info("Final ticket length: {} bytes", ticket.length);

  if (ticket.kind == ConnectTicket::Kind::Ticket) {
    // Tested before begin(), so that a client turned away here leaves no pending entry behind.
    if (!steam_config) {
      logger.error("No Steam configuration to check the ticket of client {} - disconnecting", client);
      disconnect(transport, client);
      return;
    }
    // The number from begin() goes along with the check: PendingAuthenticatedPlayers::current()
    // finds the entry only under that number, which tells this attempt from a later one of the
    // same client id.
    start_ticket_check(commands, **steam_config, *steam_api, client, ticket.bytes,
                       pending->begin(client, clocks->unix_now()));
    return;
  }
  // A missing resource counts as switched off.
  if (!development || !(*development)->enabled) {
    logger.warn("Client {} brings no Steam ticket and development admission is off: turned away", client);
    disconnect(transport, client);
    return;
  }
  // The email goes into OnlinePlayers here, not when the spawn event is read, so a second
  // ticketless client handled before that already gets the next number.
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
  // Once the entry is gone, current() returns null for this client's old number.
  pending->end(client);
  teams->disconnect_player(client);
  online->remove_by_client(client);
  // A client that leaves before its player was spawned matches nothing here, and only the records
  // above are cleared.
  for (auto [entity, player] : players) {
    if (player.value != client) continue;
    logger.info("Despawning entity of player: {} -- {}", client, disconnected->reason);
    // Queued ahead of the despawn, because the trigger names an entity that must still have its
    // components.
    commands.trigger(PlayerLeaving{client, entity});
    commands.entity(entity).despawn_recursive();
    return;
  }
}

}  // namespace mechanics_core::network::server

namespace mechanics_core::network::server {

void AdmissionPlugin::build(engine::App& app) const {
  // The server Plugin adds the HTTP plugin under the same test, so the two plugins can be added in
  // either order.
  if (!app.is_plugin_added<engine::http::Plugin>()) app.add_plugins(engine::http::Plugin{});
  app.init_resource<DevelopmentAdmission>();
  app.init_resource<SteamWebApi>();
  app.init_resource<state::OnlinePlayers>();
  app.init_resource<team::Teams>();
  app.init_resource<PendingAuthenticatedPlayers>();
  app.add_event<SpawnPlayerEvent>();
  app.add_observer(handle_connections);
  app.add_observer(handle_disconnections);
  app.add_systems(engine::Update, engine::system(cleanup_expired_auth_attempts)
                                      .run_if(engine::in_state(state::ServerState::Connected))
                                      .run_if(server_is_running));
}

}  // namespace mechanics_core::network::server
