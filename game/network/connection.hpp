#pragma once
// The connection to a match server, followed through AppState:
//
//   Menu ──join──▶ Loading ──▶ Connecting ──connected──▶ Connected ──link ends──▶ Disconnecting ──▶ Menu
//                                  │                                                   ▲
//                                  ├──refused, lost, or the start failed ──────────────┘
//                                  └──cancel──▶ Menu (the attempt is closed and dropped)
//
// start_client turns each connect request (Client) into the replication client and the UDP
// transport, with the Steam ticket in the connection's user data. While connecting,
// check_connection_status waits for the server's welcome; a connection that ends before it (a
// refusal, no answer, a start that failed) goes to Disconnecting with its reason. Once connected,
// mark_local_player gives LocalPlayer to the replicated player whose id is this client's id, and
// handle_disconnection records why the link ended and leaves. Entering Disconnecting drops the
// connection and the copies of the server's entities, takes the reason out of DisconnectionInfo
// into a MenuErrorEvent (the main menu's disconnected dialog) and returns to the main menu.

#include <optional>
#include <string>

#include "core/network/client_replication.hpp"
#include "core/network/local_player.hpp"
#include "core/player/components.hpp"
#include "core/state/app_state.hpp"
#include "engine/ecs/ecs.hpp"
#include "game/network/client.hpp"
#include "game/ui/menu/menu_error.hpp"
#include "game/ui/menu/menu_state.hpp"

namespace game::network {

// Resource: why the last connection ended, as the player reads it; cleared by each connect
// request and taken out when the main menu is told.
struct DisconnectionInfo {
  std::optional<std::string> reason;
};

// The text shown for an ended connection: "Connection lost" for every end the transport sees
// (time-out, refusal, the server's goodbye), "Disconnected by client", "Disconnected by server",
// and the error kinds with their details ("Packet serialization error: {detail}", "Invalid
// channel ID: {detail}", "Send channel {detail}" where the detail reads "3 error: ...").
std::string disconnect_reason(const mechanics_core::network::ClientDisconnect& disconnect);

// The connect user data for a ticket: the ticket's length in two bytes, then at most 254 ticket
// bytes, zero-padded to 256; all zero without a ticket.
using mechanics_core::network::create_user_data;

// Drops the connection now, if there is one: says goodbye to the server, removes the replication
// client and the transport, and despawns the copies of the server's entities.
void drop_connection(engine::World& world);

// On entering Loading: one connection per pending request (the last one stays). A request that
// cannot even start leaves its reason ("Failed to connect: ...") in DisconnectionInfo.
void start_client(engine::EventReader<Client> requests, engine::ResMut<DisconnectionInfo> info,
                  engine::Commands commands);

// Each frame while Connected: LocalPlayer on the new player whose id is the transport's client id.
void mark_local_player(
    std::optional<engine::Res<mechanics_core::network::UdpClientTransport>> transport,
    engine::Query<engine::Entity, const mechanics_core::player::Player&, engine::Added<mechanics_core::player::Player>,
                  engine::Without<mechanics_core::network::LocalPlayer>>
        players,
    engine::Commands commands);

// Each frame while Connecting: Connected once the server has welcomed the client; Disconnecting
// with the reason when the attempt ended or could not start.
void check_connection_status(std::optional<engine::Res<mechanics_core::network::ReplicationClient>> client,
                             engine::ResMut<DisconnectionInfo> info,
                             engine::NextState<mechanics_core::state::AppState>& next_app);

// Each frame while Connected with a transport: a link that ended (or a replication client that is
// gone) is recorded and leads to Disconnecting.
void handle_disconnection(std::optional<engine::Res<mechanics_core::network::ReplicationClient>> client,
                          engine::ResMut<DisconnectionInfo> info,
                          const engine::State<mechanics_core::state::AppState>& app,
                          engine::NextState<mechanics_core::state::AppState>& next_app);

// On entering Disconnecting: the connection goes, the reason goes to the main menu, and the app
// returns to the main menu.
void cleanup_connection_resources(engine::ResMut<DisconnectionInfo> info,
                                  engine::EventWriter<ui::menu::MenuErrorEvent> errors,
                                  engine::NextState<mechanics_core::state::AppState>& next_app,
                                  engine::NextState<ui::menu::MenuState>& next_menu, engine::Commands commands);

// On entering Disconnecting: no entity keeps LocalPlayer.
void cleanup_local_player_components(
    engine::Query<engine::Entity, engine::With<mechanics_core::network::LocalPlayer>> marked, engine::Commands commands);

// On entering Menu: a connection still there (the player cancelled while connecting) is closed
// and dropped, so that a late welcome cannot bring a player into a match from the menu.
void drop_abandoned_connection(std::optional<engine::Res<mechanics_core::network::UdpClientTransport>> transport,
                               engine::Commands commands);

}  // namespace game::network
