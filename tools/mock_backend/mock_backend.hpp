#pragma once
// A stand-in for the matchmaking backend, on cpp-httplib, for tests and for trying the lobby by
// hand (the mock_backend program). It serves what the client asks of the real one:
//
//   GET    /server/regions               the configured regions; each probe URL points back here
//   HEAD   /ping/<code>                  a region's latency probe: its configured status, after its
//                                        configured delay (or never, until the backend releases it)
//   POST   /matchmaking/join             queues the lobby: a MatchmakingQueue in the first step
//   GET    /matchmaking/status?id=       the queue, one scripted step further each time it is asked
//                                        (the last step repeats); "matched" and "ready" carry a
//                                        match id
//   GET    /match/status?id=             the match: "ready", with the configured server's address
//   DELETE /matchmaking/leave?lobby_id=  takes the lobby's queues out (404 when it had none)
//   GET    /matchmaking/find?steamid=    the unfinished match of a player, or 404
//
// Every request is counted by its path, so tests can see what the client sent.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/matchmaking.hpp"

namespace tools::mock_backend {

namespace mm = shared::models::matchmaking;

struct Region {
  std::string code;
  std::string name;
  int probe_status = 200;
  std::chrono::milliseconds probe_delay{0};
  bool probe_answers = true;  // false: every probe is held until the backend releases them
  int held_probes = 0;        // the first probes of the region that are held so
};

struct Config {
  std::vector<Region> regions = {{"ewr", "New Jersey"}, {"ams", "Amsterdam"}, {"sgp", "Singapore"}};
  // The queue's state in the join reply, then at each status request.
  std::vector<mm::QueueState> steps = {mm::QueueState::Searching, mm::QueueState::Matched, mm::QueueState::Ready};
  std::string server_name = "local-1";
  std::optional<std::string> server_ip = "127.0.0.1";
  std::optional<uint16_t> server_port;
  int join_status = 200;    // another status refuses every join
  int leave_status = 0;     // 0: 200, or 404 when the lobby had no queue; another status always
  bool report_active_matches = true;  // find answers with a match that holds the player
};

class Backend {
 public:
  explicit Backend(Config config) : config_(std::move(config)) {}

  // Puts the handlers on the server; `base` is where the server is reached ("http://127.0.0.1:8000"),
  // for the probe URLs of the region list.
  void install(httplib::Server& server, std::string base);
  // Where the server is reached, when it is known only once the handlers are in place.
  void set_base(std::string base);
  // Releases the probes that are held (before the server stops).
  void release_held_probes();

  Config& config() { return config_; }
  const Config& config() const { return config_; }
  std::vector<mm::JoinQueueRequest> joins() const;
  // How often each path was asked for ("/matchmaking/status", "/ping/ewr", ...).
  int count(const std::string& path) const;
  std::vector<std::string> left_lobbies() const;

 private:
  void count_request(const httplib::Request& request);

  struct Queue {
    mm::MatchmakingQueue record;
    std::size_t step = 0;
  };

  Config config_;
  std::string base_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  uint64_t next_id_ = 1;
  std::map<std::string, Queue> queues_;
  std::map<std::string, mm::MatchStatusResponse> matches_;
  std::vector<mm::JoinQueueRequest> joins_;
  std::vector<std::string> left_;
  std::map<std::string, int> counts_;
  std::map<std::string, int> probes_;  // per region
};

}  // namespace tools::mock_backend
