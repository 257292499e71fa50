#pragma once
// The run conditions of the replication layer, over the connection states the transport keeps in
// NetworkStatus. Practice mode and tests set the resource by hand; without it the program is
// neither a client nor a server, which counts as single-player.
//
//   app.add_systems(FixedUpdate, group(check_treasure_pickup, ...).run_if(has_authority));
//   app.add_systems(FixedUpdate, group(replicate_round_state, replicate_game_state).run_if(client_connected));

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/ecs/resource.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::network {

// The program's connection to a server, as a client.
enum class ClientStatus : uint8_t { Disconnected, Connecting, Connected };

constexpr auto describe(ClientStatus) {
  using enum ClientStatus;
  return engine::reflect::enumeration<ClientStatus>(
      "ClientStatus", {{"Disconnected", Disconnected}, {"Connecting", Connecting}, {"Connected", Connected}});
}

// Resource: the connection states of this program. The transport writes it.
struct NetworkStatus {
  ClientStatus client = ClientStatus::Disconnected;
  bool server_running = false;

  bool operator==(const NetworkStatus&) const = default;
};

// The authority condition: the simulation runs here. True unless the program is connected or
// connecting to a server as a client: on the server, in practice mode, in a client before it
// connects.
inline bool has_authority(std::optional<engine::Res<NetworkStatus>> status) {
  return !status || (*status)->client == ClientStatus::Disconnected;
}

// True while the program is connected to a server as a client.
inline bool client_connected(std::optional<engine::Res<NetworkStatus>> status) {
  return status && (*status)->client == ClientStatus::Connected;
}

// True while this program's network server runs.
inline bool server_running(std::optional<engine::Res<NetworkStatus>> status) {
  return status && (*status)->server_running;
}

}  // namespace mechanics_core::network
