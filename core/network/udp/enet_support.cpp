#include "core/network/udp/enet_support.hpp"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

namespace mechanics_core::network::udp {

bool ensure_enet() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    ready = enet_initialize() == 0;
    if (ready) std::atexit(enet_deinitialize);
  });
  return ready;
}

engine::Expected<std::vector<ResolvedAddress>, std::string> resolve(std::string_view host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string host_text(host);
  const std::string port_text = std::to_string(port);
  if (int code = getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found); code != 0) {
    return std::string(fmt::format("failed to look up address information: {}", gai_strerror(code)));
  }
  std::vector<ResolvedAddress> addresses;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      addresses.push_back({in->sin_addr.s_addr, port, false});
    } else if (a->ai_family == AF_INET6) {
      addresses.push_back({0, port, true});
    }
  }
  freeaddrinfo(found);
  return addresses;
}

std::string ipv4_text(uint32_t host) {
  in_addr address{};
  address.s_addr = host;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

uint32_t packet_flags(Delivery delivery, bool unsequenced) {
  switch (delivery) {
    case Delivery::ReliableOrdered:
    case Delivery::ReliableUnordered: return ENET_PACKET_FLAG_RELIABLE;
    case Delivery::Unreliable: break;
  }
  uint32_t flags = ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  if (unsequenced) flags |= ENET_PACKET_FLAG_UNSEQUENCED;
  return flags;
}

}  // namespace mechanics_core::network::udp
