#pragma once
// The protocol on the wire, as a transport uses it: find a channel's or a component's codec by
// the number that travels, and compare protocols at connect by their fingerprint.
//
//   const Protocol& protocol = world.resource<Protocol>();
//   if (const EventChannel* channel = client_channel(protocol, number)) {   // on the server
//     Decoded event = channel->decode(message);
//     if (event) channel->receive(world, std::move(*event), client_id);
//     else logger.warn("Dropped a {} from client {}: {}", channel->name, client_id, event.error().message());
//   }
//   bytes.clear(); protocol.components[i].encode_from(world, entity, bytes);  // a replicated value
//
// Channel numbers count from kLayerChannels in each direction, component numbers from
// kLayerComponents (registration.hpp); the numbers below them are the replication layer's own.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/network/registration.hpp"

namespace mechanics_core::network {

// The client event of a client channel, or null when none travels on it.
const EventChannel* client_channel(const Protocol& protocol, std::size_t channel);
// The server event of a server channel, or null.
const EventChannel* server_channel(const Protocol& protocol, std::size_t channel);
// The replicated component of a component number, or null.
const ReplicatedComponent* replicated_component(const Protocol& protocol, std::size_t number);

// The protocol as text: the revision of the replication layer's framing, then one line per
// channel and per rule: numbers, names, delivery, kinds and the wire layout of every record. Two programs understand each other when their texts are equal.
std::string protocol_text(const Protocol& protocol);

// A 64-bit hash (FNV-1a) of protocol_text: what client and server compare when they connect.
uint64_t protocol_fingerprint(const Protocol& protocol);

}  // namespace mechanics_core::network
