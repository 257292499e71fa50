#pragma once
// A user-space UDP relay on 127.0.0.1 for tests: clients talk to the proxy's port, the proxy talks
// to the server, and every datagram either way may be dropped, duplicated or held back a while
// (which reorders them), all decided by a seeded generator. It runs when pumped, in the test's
// own loop.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace mechanics_core::network::testing {

struct LossSettings {
  double drop = 0.05;        // chance a datagram is lost
  double duplicate = 0.03;   // chance it arrives twice
  std::chrono::milliseconds max_delay{40};  // each copy is held back up to this long
  std::chrono::milliseconds min_delay{0};   // and at least this long
  uint64_t seed = 1;
};

class LossyProxy {
 public:
  LossyProxy(uint16_t server_port, LossSettings settings);
  ~LossyProxy();
  LossyProxy(const LossyProxy&) = delete;
  LossyProxy& operator=(const LossyProxy&) = delete;

  uint16_t port() const { return port_; }
  // Takes in what arrived and sends on what is due.
  void pump();
  // While set, every datagram from a client is lost (counted as dropped).
  void drop_from_clients(bool drop) { drop_from_clients_ = drop; }

  uint64_t dropped() const { return dropped_; }
  uint64_t duplicated() const { return duplicated_; }
  uint64_t forwarded() const { return forwarded_; }

 private:
  struct Datagram {
    std::chrono::steady_clock::time_point due;
    int socket;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
  };
  void schedule(int socket, const sockaddr_in& to, std::vector<uint8_t> bytes);
  int upstream_for(const sockaddr_in& client);

  LossSettings settings_;
  std::mt19937_64 random_;
  int listen_ = -1;
  uint16_t port_ = 0;
  sockaddr_in server_{};
  std::map<uint64_t, int> upstream_;         // client address → socket toward the server
  std::map<int, sockaddr_in> client_of_;     // that socket → the client's address
  std::vector<Datagram> queue_;
  uint64_t dropped_ = 0, duplicated_ = 0, forwarded_ = 0;
  bool drop_from_clients_ = false;
};

}  // namespace mechanics_core::network::testing
