#pragma once
// The forms network events take inside a program.
//
// A client event T is written as a plain T by the client's own systems; on the server it arrives
// as FromClient<T>, tagged with the sender's client id (0 for the local player in practice mode).
// A server event T is written as ToClients<T> with a send mode (see sending.hpp); on a client it
// arrives as a plain T.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/network/replication.hpp"

namespace mechanics_core::network {

template <class T>
struct FromClient {
  uint64_t client_id = kServerClientId;
  T event;

  bool operator==(const FromClient&) const = default;
};

template <class T>
struct ToClients {
  SendMode mode;
  T event;

  bool operator==(const ToClients&) const = default;
};

// Trigger: the server's replication layer reports a newly connected client, as soon as the
// connection is established (before the player is authenticated or admitted).
struct ClientConnected {
  uint64_t client_id = 0;

  bool operator==(const ClientConnected&) const = default;
};

// Trigger: the server's replication layer reports that a connected client's connection ended,
// once per connection, whichever side ended it. The reason reads "connection terminated by the
// client", "connection terminated by the server", or what went wrong on the transport.
struct ClientDisconnected {
  uint64_t client_id = 0;
  std::string reason;

  bool operator==(const ClientDisconnected&) const = default;
};

}  // namespace mechanics_core::network
