#pragma once
// ENet's start-up and the address look-ups both ends share. ENet 1.3 speaks IPv4 only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/network/replication.hpp"
#include "engine/base/expected.hpp"

struct _ENetAddress;

namespace mechanics_core::network::udp {

// Initialises ENet once per process (thread-safe); false when the library cannot start.
bool ensure_enet();

// The error of an address that only IPv6 can reach.
inline constexpr std::string_view kIpv6Refused =
    "IPv6 addresses are not supported: the UDP transport (ENet) speaks IPv4 only";

struct ResolvedAddress {
  uint32_t host = 0;  // network byte order, as ENet keeps it
  uint16_t port = 0;
  bool ipv6 = false;  // found, but not usable
};

// Resolves "host:port" the way the system resolver does (an IP literal resolves to itself), in
// the resolver's order; the error is the resolver's own description.
engine::Expected<std::vector<ResolvedAddress>, std::string> resolve(std::string_view host, uint16_t port);

// Dotted-quad text of an IPv4 address in network byte order.
std::string ipv4_text(uint32_t host);

// The packet flags of a message sent on a channel of this delivery; `unsequenced` lets an
// unreliable message overtake older ones.
uint32_t packet_flags(Delivery delivery, bool unsequenced);

}  // namespace mechanics_core::network::udp
