/*
 * Relays UDP datagrams between clients and one server over non-blocking loopback sockets, without
 * a thread of its own. Each client address gets its own socket toward the server, so the server
 * sees distinct peers and the socket a reply arrives on tells which client it is for. Both
 * directions pass through the same loss, duplication and delay step into one shared queue, which
 * is emptied in order of due time. Nothing moves between calls to pump(), so a test has to keep
 * calling it.
 */
#include "core/network/tests/lossy_proxy.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace mechanics_core::network::testing {

namespace {

int loopback_socket() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) throw std::runtime_error("no UDP socket for the proxy");
  // The port stays 0, so bind picks a free one; the constructor reads its own back with
  // getsockname.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("proxy bind failed");
  // The read loops in pump() run until recv fails, so a blocking socket would hang the test once
  // it is empty.
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
  return s;
}

// The 32-bit address sits above the 16-bit port, so two clients never share a key. Both stay in
// network byte order, since the key is only compared.
uint64_t key_of(const sockaddr_in& a) { return (uint64_t{a.sin_addr.s_addr} << 16) | a.sin_port; }

}  // namespace

LossyProxy::LossyProxy(uint16_t server_port, LossSettings settings) : settings_(settings), random_(settings.seed) {
  listen_ = loopback_socket();
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  server_.sin_family = AF_INET;
  server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server_.sin_port = htons(server_port);
}

LossyProxy::~LossyProxy() {
  close(listen_);
  for (auto& [key, s] : upstream_) close(s);
}

int LossyProxy::upstream_for(const sockaddr_in& client) {
  // The -1 is a placeholder: a new client's socket is opened just below and recorded in both maps,
  // which pump() needs to route replies.
  auto [it, added] = upstream_.try_emplace(key_of(client), -1);
  if (added) {
    it->second = loopback_socket();
    client_of_[it->second] = client;
  }
  return it->second;
}

void LossyProxy::schedule(int socket, const sockaddr_in& to, std::vector<uint8_t> bytes) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  // The distribution needs its lower bound no greater than its upper. With a minimum of 50 ms and
  // a maximum of 40, the delay is 50 exactly.
  std::uniform_int_distribution<int64_t> delay(settings_.min_delay.count(),
                                               std::max(settings_.min_delay, settings_.max_delay).count());
  if (chance(random_) < settings_.drop) {
    ++dropped_;
    return;
  }
  const int copies = chance(random_) < settings_.duplicate ? 2 : 1;
  duplicated_ += copies - 1;
  const auto now = std::chrono::steady_clock::now();
  // Each copy draws its own delay, so a duplicate can arrive well after the first or behind later
  // datagrams.
  for (int i = 0; i < copies; ++i) {
    queue_.push_back(Datagram{now + std::chrono::milliseconds(delay(random_)), socket, to, bytes});
  }
}

void LossyProxy::pump() {
  uint8_t buffer[65536];
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(listen_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) break;
    if (drop_from_clients_) {
      ++dropped_;
      continue;
    }
    schedule(upstream_for(from), server_, std::vector<uint8_t>(buffer, buffer + n));
  }
  for (const auto& [socket, client] : client_of_) {
    for (;;) {
      const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
      if (n < 0) break;
      schedule(listen_, client, std::vector<uint8_t>(buffer, buffer + n));
    }
  }
  const auto now = std::chrono::steady_clock::now();
  // Stable, so datagrams due at the same instant leave in the order they were queued.
  std::stable_sort(queue_.begin(), queue_.end(), [](const Datagram& a, const Datagram& b) { return a.due < b.due; });
  std::size_t sent = 0;
  for (; sent < queue_.size() && queue_[sent].due <= now; ++sent) {
    const Datagram& d = queue_[sent];
    sendto(d.socket, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
    ++forwarded_;
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
}

}  // namespace mechanics_core::network::testing
