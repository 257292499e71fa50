/*
 * Runs one ENet host with a single peer from Connecting through Connected to Disconnected.
 * connect() checks the address and creates both; poll() then answers ENet's connect event with the
 * HELLO, waits for the welcome and copies later messages out. send() only queues, and only while
 * Connected. A disconnect event and disconnect() both finish in end(), after which poll() merely
 * services ENet and discards what arrives.
 */
#include "core/network/udp/client.hpp"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "core/network/udp/enet_support.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::udp {

namespace {
inline constexpr engine::log::Logger logger{"mechanics_core::network::udp"};
}  // namespace

engine::Expected<std::unique_ptr<UdpClient>, std::string> UdpClient::connect(ClientSettings settings) {
  if (!ensure_enet()) return std::string("the ENet library could not be initialised");
  in6_addr ipv6{};
  // IPv6 is tried first so that such an address gets its own message. Host names fail the IPv4
  // check, since inet_pton does not look names up.
  if (inet_pton(AF_INET6, settings.server_ip.c_str(), &ipv6) == 1) return std::string(kIpv6Refused);
  in_addr ipv4{};
  if (inet_pton(AF_INET, settings.server_ip.c_str(), &ipv4) != 1) {
    return fmt::format("'{}' is not an IPv4 address", settings.server_ip);
  }
  const std::size_t channels = std::max<std::size_t>(settings.channels.enet_channels(), 1);
  // Cleared so that an older error is not reported if ENet fails without setting errno.
  errno = 0;
  ENetHost* host = enet_host_create(nullptr, 1, channels, 0, 0);
  if (host == nullptr) {
    const int error = errno;
    return error != 0 ? fmt::format("{} (os error {})", std::strerror(error), error)
                      : std::string("the UDP socket could not be created");
  }
  host->maximumPacketSize = kLargestMessage;
  ENetAddress address{};
  address.host = ipv4.s_addr;
  address.port = settings.port;
  ENetPeer* peer = enet_host_connect(host, &address, channels, kProtocolId);
  if (peer == nullptr) {
    // No UdpClient owns the host yet, so it must be destroyed here.
    enet_host_destroy(host);
    return std::string("no ENet peer is free for the connection");
  }
  return std::unique_ptr<UdpClient>(new UdpClient(std::move(settings), host, peer));
}

UdpClient::UdpClient(ClientSettings settings, ENetHost* host, ENetPeer* peer)
    : settings_(std::move(settings)), host_(host), peer_(peer) {}

UdpClient::~UdpClient() {
  // A reset does not notify the server; call disconnect() first for a goodbye.
  if (peer_ && status_ != LinkStatus::Disconnected) enet_peer_reset(peer_);
  if (host_) enet_host_destroy(host_);
}

void UdpClient::end(CloseCode code) {
  status_ = LinkStatus::Disconnected;
  close_ = code;
  logger.debug("Connection to the server ended: {}", close_text(code));
}

void UdpClient::poll(std::vector<ClientMessage>& out) {
  ENetEvent event;
  if (status_ == LinkStatus::Disconnected) {
    // Keeps a goodbye going until the server has it; nothing more is reported.
    while (host_ && enet_host_service(host_, &event, 0) > 0) {
      // ENet hands over each received packet, so even an ignored one must be destroyed.
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    return;
  }
  while (status_ != LinkStatus::Disconnected && enet_host_service(host_, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        const std::vector<uint8_t> hello =
            encode_hello(Hello{settings_.fingerprint, settings_.client_id, settings_.user_data});
        // The status stays Connecting until the welcome arrives. ENet copies the bytes, so the
        // local vector may go.
        enet_peer_send(peer_, 0, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: end(close_code_of(event.data)); break;
      case ENET_EVENT_TYPE_RECEIVE: {
        std::span<const uint8_t> bytes(event.packet->data, event.packet->dataLength);
        if (status_ == LinkStatus::Connecting) {
          if (event.channelID == 0 && bytes.size() == 1 && bytes[0] == kWelcomeTag) status_ = LinkStatus::Connected;
        } else if (event.channelID < settings_.channels.server.size()) {
          out.push_back(ClientMessage{event.channelID, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        }
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
}

bool UdpClient::send(std::size_t channel, std::span<const uint8_t> bytes) {
  // The range check also guards the index into the channel list below.
  if (status_ != LinkStatus::Connected || channel >= settings_.channels.client.size()) return false;
  const uint32_t flags = packet_flags(settings_.channels.client[channel], channel == 1);
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
  // ENet takes the packet only on success; after a failure it is still ours to destroy.
  if (enet_peer_send(peer_, static_cast<enet_uint8>(channel), packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void UdpClient::flush() {
  if (status_ != LinkStatus::Disconnected) enet_host_flush(host_);
}

void UdpClient::disconnect() {
  if (status_ == LinkStatus::Disconnected) return;
  // This drops messages still queued, so flush() first if they matter.
  enet_peer_disconnect(peer_, static_cast<uint32_t>(CloseCode::ClosedByClient));
  enet_host_flush(host_);
  end(CloseCode::ClosedByClient);
}

std::optional<double> UdpClient::round_trip_time() const {
  if (status_ != LinkStatus::Connected || peer_ == nullptr) return std::nullopt;
  // ENet counts in milliseconds: 50 becomes 0.05.
  return static_cast<double>(peer_->roundTripTime) / 1000.0;
}

uint64_t UdpClient::bytes_received() const { return host_->totalReceivedData; }

}  // namespace mechanics_core::network::udp
