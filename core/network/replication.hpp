#pragma once
// What the protocol relies on of the replication layer: channels and their delivery, the send
// modes of server events, and the marker that makes an entity visible to replication.

#include <cstdint>
#include <string_view>

namespace mechanics_core::network {

// How the messages of one channel travel.
enum class Delivery : uint8_t {
  Unreliable,         // may be lost or arrive out of order
  ReliableUnordered,  // not used by the game
  ReliableOrdered,
};

// The client id of the server itself: a copy addressed to it reaches no client.
inline constexpr uint64_t kServerClientId = 0;

// Where one copy of a server event goes.
struct SendMode {
  enum class Kind : uint8_t { Broadcast, BroadcastExcept, Direct };

  Kind kind = Kind::Broadcast;
  uint64_t client_id = kServerClientId;  // the excluded client, or the one addressed

  static constexpr SendMode broadcast() { return {Kind::Broadcast, kServerClientId}; }
  static constexpr SendMode broadcast_except(uint64_t client_id) { return {Kind::BroadcastExcept, client_id}; }
  static constexpr SendMode direct(uint64_t client_id) { return {Kind::Direct, client_id}; }

  // Whether a copy sent this way reaches the connected client `client_id`.
  constexpr bool reaches(uint64_t client) const {
    switch (kind) {
      case Kind::Broadcast: return true;
      case Kind::BroadcastExcept: return client != client_id;
      case Kind::Direct: break;
    }
    return client == client_id && client != kServerClientId;
  }

  bool operator==(const SendMode&) const = default;
};

// Marks an entity for replication: its components are sent by the replication rules.
struct Replicated {
  static constexpr std::string_view type_name = "Replicated";
  bool operator==(const Replicated&) const = default;
};

}  // namespace mechanics_core::network
