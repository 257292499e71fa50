#pragma once
// Sending server events: the one interface every system uses, whatever carries the copies.
//
//   void announce(ServerEventWriter<RoundStateEvent> clients) { clients.broadcast(RoundStateEvent{...}); }
//   void answer(ServerEventWriter<AttributeUpgradeResponse> clients) { clients.send_to(client_id, ...); }
//   send_event_in_map(marker.name, LevelUp{id}, level_ups, *markers);
//
// A writer appends ToClients<T> copies to the event queue of T. What reads that queue decides where
// they go: the transport sends them to the connected clients, local delivery (local_delivery.hpp)
// hands the copies meant for client 0 to this program's own side in single-player, and the
// recorder (recorder.hpp) keeps them for tests. Systems never change with the carrier.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/map/membership.hpp"
#include "core/network/events.hpp"
#include "core/network/replication.hpp"
#include "engine/ecs/events.hpp"

namespace mechanics_core::network {

template <class T>
class ServerEventWriter {
 public:
  explicit ServerEventWriter(engine::EventWriter<ToClients<T>> writer) : writer_(writer) {}

  void send(SendMode mode, T event) { writer_.send(ToClients<T>{mode, std::move(event)}); }
  // One copy to every connected client.
  void broadcast(T event) { send(SendMode::broadcast(), std::move(event)); }
  // One copy to every connected client but `client_id`.
  void broadcast_except(uint64_t client_id, T event) { send(SendMode::broadcast_except(client_id), std::move(event)); }
  // One copy to `client_id` only (client 0, the server itself, is no connected client).
  void send_to(uint64_t client_id, T event) { send(SendMode::direct(client_id), std::move(event)); }

 private:
  engine::EventWriter<ToClients<T>> writer_;
};

// One copy, addressed to that client, for every player MapMarkerDB records in `map_name` (names
// compared byte for byte). A map without recorded players gets nothing.
template <class T>
void send_event_in_map(std::string_view map_name, const T& event, ServerEventWriter<T>& writer,
                       const map::MapMarkerDB& markers) {
  for (const auto& [player, map] : markers.by_player) {
    if (map == map_name) writer.send_to(player, event);
  }
}

}  // namespace mechanics_core::network

// ServerEventWriter<T> as a system parameter: the writer of ToClients<T>.
template <class T>
struct engine::SystemParam<mechanics_core::network::ServerEventWriter<T>> {
  using Inner = engine::SystemParam<engine::EventWriter<mechanics_core::network::ToClients<T>>>;
  using State = typename Inner::State;
  static constexpr bool read_only = false;
  static State init(World& world, SystemInit& init) { return Inner::init(world, init); }
  static std::optional<std::string_view> missing(State& state, World& world) { return Inner::missing(state, world); }
  static mechanics_core::network::ServerEventWriter<T> fetch(State& state, World& world, const SystemTicks& ticks,
                                                             const RunContext& context) {
    return mechanics_core::network::ServerEventWriter<T>(Inner::fetch(state, world, ticks, context));
  }
};
