#pragma once
// The connect request: which match server to connect to, with the Steam session ticket for the
// server's admission check. The command line, the main menu and the lobby write it; the
// connection starts from it on entering AppState::Loading.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/expected.hpp"

namespace game::network {

struct IpAddress {
  enum class Family : uint8_t { V4, V6 };
  Family family = Family::V4;
  std::array<uint8_t, 16> octets{};  // V4 uses the first four

  static IpAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {Family::V4, {a, b, c, d}}; }
  std::string to_string() const;
  bool operator==(const IpAddress&) const = default;
};

// Event: connect to this server.
struct Client {
  std::optional<std::vector<uint8_t>> ticket;
  uint16_t port = 0;
  IpAddress ip;
};

struct ResolveError {
  std::string message;
};

// A host text that is an IPv4 address in dotted-quad form ("203.0.113.7"), or none.
std::optional<IpAddress> parse_ipv4(std::string_view host);

// Looks a host name up: the first IPv4 address the system resolver gives for host and port.
using Resolver = std::function<engine::Expected<IpAddress, ResolveError>(std::string_view host, uint16_t port)>;
engine::Expected<IpAddress, ResolveError> system_resolver(std::string_view host, uint16_t port);

// The address of a server: a host text that is an IPv4 address is taken as it is, without any
// name resolution; any other goes to the resolver. "Failed to resolve hostname" when the resolver
// gives nothing (or the host text holds a NUL), or the resolver's own error (an IPv6 literal has
// no IPv4 address).
engine::Expected<IpAddress, ResolveError> resolve_hostname(std::string_view host, uint16_t port,
                                                           const Resolver& resolver = system_resolver);

}  // namespace game::network
