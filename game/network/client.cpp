#include "game/network/client.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace game::network {

std::string IpAddress::to_string() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (family == Family::V4) {
    inet_ntop(AF_INET, octets.data(), text, sizeof(text));
  } else {
    inet_ntop(AF_INET6, octets.data(), text, sizeof(text));
  }
  return text;
}

std::optional<IpAddress> parse_ipv4(std::string_view host) {
  // inet_pton takes the four decimal parts only (no "127.1", no hexadecimal, no spaces).
  if (host.empty() || host.size() > 15 || host.find('\0') != std::string_view::npos) return std::nullopt;
  IpAddress ip;
  if (inet_pton(AF_INET, std::string(host).c_str(), ip.octets.data()) != 1) return std::nullopt;
  return ip;
}

engine::Expected<IpAddress, ResolveError> resolve_hostname(std::string_view host, uint16_t port,
                                                           const Resolver& resolver) {
  // The resolver reads a C string: a host text with a NUL inside would resolve as its first part.
  if (host.find('\0') != std::string_view::npos) return ResolveError{"Failed to resolve hostname"};
  if (auto ip = parse_ipv4(host)) return *ip;
  return resolver(host, port);
}

engine::Expected<IpAddress, ResolveError> system_resolver(std::string_view host, uint16_t port) {
  if (host.find('\0') != std::string_view::npos) return ResolveError{"Failed to resolve hostname"};
  addrinfo hints{};
  // The transport speaks IPv4 only: an IPv6 answer could never be connected to, so the resolver
  // is asked for IPv4 addresses alone ("localhost" then gives 127.0.0.1 even where ::1 comes
  // first).
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(std::string(host).c_str(), service.c_str(), &hints, &found);
  if (rc != 0) return ResolveError{gai_strerror(rc)};
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
  for (addrinfo* a = found; a; a = a->ai_next) {
    IpAddress ip;
    if (a->ai_family == AF_INET) {
      ip.family = IpAddress::Family::V4;
      std::memcpy(ip.octets.data(), &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
      return ip;
    }
    if (a->ai_family == AF_INET6) {
      ip.family = IpAddress::Family::V6;
      std::memcpy(ip.octets.data(), &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
      return ip;
    }
  }
  return ResolveError{"Failed to resolve hostname"};
}

}  // namespace game::network
