/*
 * Carries a connect request to a running connection and, when that ends, back to the main menu.
 * start_client queues the start, check_connection_status turns the client's status into the next
 * AppState, handle_disconnection notices a loss, and cleanup_connection_resources tears down and
 * reports to the menu. DisconnectionInfo holds the reason between these steps: a new request
 * clears it, a failure writes it, the cleanup takes it. The connection's resources are added and
 * removed in queued commands that have the whole World, and drop_connection is the teardown those
 * commands share.
 */
#include "game/network/connection.hpp"

#include <utility>
#include <vector>

#include "core/network/entity_map.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace game::network {
namespace {

inline constexpr engine::log::Logger logger{"game::network"};

namespace net = mechanics_core::network;
using mechanics_core::state::AppState;

void set_reason(DisconnectionInfo& info, std::string reason) {
  // Logged before the move, which leaves the string's content unspecified.
  logger.warn("Client disconnected: {}", reason);
  info.reason = std::move(reason);
}

}  // namespace

// Turns the kind of ending into the text kept as the reason. Some kinds append the detail:
// InvalidChannel with detail "7" reads "Invalid channel ID: 7".
std::string disconnect_reason(const net::ClientDisconnect& disconnect) {
  switch (disconnect.kind) {
    case net::ClientDisconnectKind::Transport: return "Connection lost";
    case net::ClientDisconnectKind::ClosedByClient: return "Disconnected by client";
    case net::ClientDisconnectKind::ClosedByServer: return "Disconnected by server";
    case net::ClientDisconnectKind::Serialization: return "Packet serialization error: " + disconnect.detail;
    case net::ClientDisconnectKind::Deserialization: return "Packet deserialization error: " + disconnect.detail;
    case net::ClientDisconnectKind::InvalidChannel: return "Invalid channel ID: " + disconnect.detail;
    case net::ClientDisconnectKind::SendChannel: return "Send channel " + disconnect.detail;
    case net::ClientDisconnectKind::ReceiveChannel: return "Receive channel " + disconnect.detail;
  }
  // Reached only by a value outside the listed kinds. With no default case, a compiler can warn
  // when a new kind is left out.
  return "Connection lost";
}

void drop_connection(engine::World& world) {
  // Closing comes first, while the client and the transport are still in the world.
  net::close_connection(world);
  world.remove_resource<net::ReplicationClient>();
  world.remove_resource<net::UdpClientTransport>();
  if (auto* copies = world.resource_ptr<net::ServerEntityMap>()) {
    std::vector<engine::Entity> locals;
    locals.reserve(copies->size());
    // The local entities are copied out first, so the map is not being iterated while despawning
    // changes the world. The map goes last, and the next connection does not inherit its pairs.
    for (const auto& [server, local] : copies->to_local()) locals.push_back(local);
    for (engine::Entity local : locals) world.despawn_recursive(local);
    world.remove_resource<net::ServerEntityMap>();
  }
}

void start_client(engine::EventReader<Client> requests, engine::ResMut<DisconnectionInfo> info,
                  engine::Commands commands) {
  for (const Client& request : requests.read()) {
    // Cleared at once, while the command below runs later, so a failure to start is written after
    // this and survives.
    info->reason.reset();
    const uint64_t client_id = net::client_id_now();
    net::ConnectRequest connect{request.ip.to_string(), request.port, client_id, create_user_data(request.ticket)};
    // The command owns its copy of the request's data, because it runs after this system's event
    // loop has moved on. With several requests in one run, each command drops the connection
    // before it and the last one stands.
    commands.add([connect = std::move(connect)](engine::World& world) {
      // A connection replaced by the next request says goodbye first.
      drop_connection(world);
      logger.info("Inserting client");
      logger.info("Inserting transport");
      auto started = net::start_connection(world, connect);
      if (!started) {
        logger.error("Failed to connect to {}:{}: {}", connect.ip, connect.port, started.error());
        // No client exists after this, and check_connection_status takes the recorded reason as
        // its cue to leave for Disconnecting.
        if (auto* info = world.resource_ptr<DisconnectionInfo>()) info->reason = "Failed to connect: " + started.error();
        return;
      }
      logger.info("Client ready. connecting securely to {}:{}", connect.ip, connect.port);
    });
  }
}

// Finds the player that this client controls by comparing the Player's value with the transport's
// client id. The Added filter limits the search to players that have just appeared, and Without
// skips one already marked.
void mark_local_player(std::optional<engine::Res<net::UdpClientTransport>> transport,
                       engine::Query<engine::Entity, const mechanics_core::player::Player&,
                                     engine::Added<mechanics_core::player::Player>, engine::Without<net::LocalPlayer>>
                           players,
                       engine::Commands commands) {
  if (!transport) return;
  const uint64_t client_id = (*transport)->client_id();
  for (auto [entity, player] : players) {
    if (player.value != client_id) continue;
    logger.info("Adding LocalPlayer component to player: {}", engine::debug_string(player));
    commands.entity(entity).insert(net::LocalPlayer{});
  }
}

// Decides how the wait for the server ends. While the status is Connecting nothing changes, so
// this can run again and again until the server answers or the attempt fails.
void check_connection_status(std::optional<engine::Res<net::ReplicationClient>> client,
                             engine::ResMut<DisconnectionInfo> info, engine::NextState<AppState>& next_app) {
  if (!client) {
    // No connection at all: the request could not start (its reason is recorded), or none came.
    if (info->reason) {
      logger.info("Transitioning to disconnecting state");
      next_app.set(AppState::Disconnecting);
    }
    return;
  }
  switch ((*client)->status()) {
    case net::ConnectionStatus::Connecting: return;
    case net::ConnectionStatus::Connected:
      logger.info("Client ready. Setting state to connected");
      next_app.set(AppState::Connected);
      return;
    case net::ConnectionStatus::Disconnected: {
      // Refused, unanswered or lost before the welcome: the player sees why instead of waiting.
      const auto& ended = (*client)->disconnect();
      set_reason(*info, ended ? disconnect_reason(*ended) : std::string("Connection lost"));
      logger.info("Transitioning to disconnecting state");
      next_app.set(AppState::Disconnecting);
      return;
    }
  }
}

// Watches for the end of a connection. The reason is recorded in whatever state the app is, but
// only Connecting and Connected lead to Disconnecting; elsewhere there is no match to leave.
void handle_disconnection(std::optional<engine::Res<net::ReplicationClient>> client,
                          engine::ResMut<DisconnectionInfo> info, const engine::State<AppState>& app,
                          engine::NextState<AppState>& next_app) {
  const bool in_match = app.get() == AppState::Connecting || app.get() == AppState::Connected;
  if (client) {
    const net::ConnectionStatus status = (*client)->status();
    if (status == net::ConnectionStatus::Connecting || status == net::ConnectionStatus::Connected) return;
    const auto& ended = (*client)->disconnect();
    set_reason(*info, ended ? disconnect_reason(*ended) : std::string("Connection lost"));
    if (in_match) {
      logger.info("Transitioning to disconnecting state");
      next_app.set(AppState::Disconnecting);
    }
    return;
  }
  // Without a client, a missing connection matters only in a match; in the menu it is the normal
  // case.
  if (!in_match) return;
  logger.warn("Client resource missing - disconnected");
  info->reason = "Connection lost";
  next_app.set(AppState::Disconnecting);
}

void cleanup_connection_resources(engine::ResMut<DisconnectionInfo> info,
                                  engine::EventWriter<ui::menu::MenuErrorEvent> errors,
                                  engine::NextState<AppState>& next_app,
                                  engine::NextState<ui::menu::MenuState>& next_menu, engine::Commands commands) {
  logger.info("Cleaning up connection resources");
  // Queued, so the connection is still in the world while the rest of this function runs; the
  // reason below comes from DisconnectionInfo and does not depend on it.
  commands.add([](engine::World& world) { drop_connection(world); });
  // The reason is handed over once: a later return to the menu (after practice) shows no old one.
  if (auto reason = std::exchange(info->reason, std::nullopt)) {
    logger.info("Disconnection reason: {}", *reason);
    errors.send(ui::menu::MenuErrorEvent::network(std::move(*reason)));
  }
  next_menu.set(ui::menu::MenuState::MainMenu);
  next_app.set(AppState::Menu);
  logger.info("Returned to main menu after disconnection");
}

void cleanup_local_player_components(engine::Query<engine::Entity, engine::With<net::LocalPlayer>> marked,
                                     engine::Commands commands) {
  logger.info("Cleaning up LocalPlayer components");
  for (engine::Entity entity : marked) {
    logger.info("Removing LocalPlayer component from entity: {}", engine::debug_string(entity));
    // The removal is queued too, so the query is not changed while the loop walks it.
    commands.entity(entity).remove<net::LocalPlayer>();
  }
}

// Closes a connection without touching the states or the reason, so no error reaches the menu from
// here. The transport's presence is the sign that there is one to close.
void drop_abandoned_connection(std::optional<engine::Res<net::UdpClientTransport>> transport,
                               engine::Commands commands) {
  if (!transport) return;
  logger.info("Closing the connection left behind");
  commands.add([](engine::World& world) { drop_connection(world); });
}

}  // namespace game::network
