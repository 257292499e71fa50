#pragma once
// The connect request: which match server to connect to, with the Steam session ticket for the
// server's admission check. The command line, the main menu and the lobby write it; the
// connection starts from it on entering AppState::Loading.

#include <array>
#include <cstdint>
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

// The first IPv4 address the system resolver gives for host and port; "Failed to resolve
// hostname" when it gives none (or the host text holds a NUL), or the resolver's own error (an
// IPv6 literal has no IPv4 address).
engine::Expected<IpAddress, ResolveError> resolve_hostname(std::string_view host, uint16_t port);

}  // namespace game::network
