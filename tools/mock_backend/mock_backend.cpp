/*
 * Plays a matchmaking backend from a script: a join stores a queue, status requests move it
 * through the configured steps, and the first matched or ready state creates a match that the
 * match and find requests then read. Handlers may run on several server threads, so the stored
 * queues, matches and counters are guarded by one mutex. That mutex is not recursive, so each
 * handler counts its request, which locks it, before taking the lock itself. The handlers capture
 * this object, which must therefore outlive the server's use of them.
 */
#include "tools/mock_backend/mock_backend.hpp"

#include <algorithm>
#include <ctime>
#include <thread>

#include "engine/json/reader.hpp"
#include "engine/json/writer.hpp"

namespace tools::mock_backend {
namespace {

uint64_t now_seconds() { return static_cast<uint64_t>(std::time(nullptr)); }

void reply_json(httplib::Response& response, const std::string& body) { response.set_content(body, "application/json"); }

}  // namespace

void Backend::install(httplib::Server& server, std::string base) {
  set_base(std::move(base));
  server.Get("/server/regions", [this](const httplib::Request& request, httplib::Response& response) {
    count_request(request);
    mm::RegionsResponse list;
    std::lock_guard lock(mutex_);
    for (const Region& region : config_.regions) list.regions.push_back({region.code, region.name, base_ + "/ping/" + region.code});
    reply_json(response, engine::json::to_string(list));
  });

  // HEAD is answered by the GET handler, without the body.
  server.Get("/ping/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
    count_request(request);
    const std::string code = request.matches[1];
    auto region = std::find_if(config_.regions.begin(), config_.regions.end(), [&](const Region& r) { return r.code == code; });
    if (region == config_.regions.end()) {
      response.status = 404;
      return;
    }
    bool hold = !region->probe_answers;
    {
      std::lock_guard lock(mutex_);
      // With held_probes at 2, the first two probes count 1 and 2 and are held, and the third is
      // not. A region that does not answer short-circuits this and leaves the counter alone. The
      // lock ends with this block, so that a delay below does not block other requests.
      hold = hold || ++probes_[code] <= region->held_probes;
    }
    if (hold) {
      std::unique_lock lock(mutex_);
      // Waiting gives up the mutex, so other requests go on. The probe is answered after the
      // release or after 60 seconds, whichever comes first.
      released_.wait_for(lock, std::chrono::seconds(60), [this] { return release_; });
    } else if (region->probe_delay.count() > 0) {
      std::this_thread::sleep_for(region->probe_delay);
    }
    response.status = region->probe_status;
  });

  server.Post("/matchmaking/join", [this](const httplib::Request& request, httplib::Response& response) {
    count_request(request);
    auto join = engine::json::read<mm::JoinQueueRequest>(request.body);
    if (!join) {
      response.status = 400;
      response.set_content(join.error().message, "text/plain");
      return;
    }
    std::lock_guard lock(mutex_);
    // Recorded before the configured status is looked at, so refused joins are listed too; bodies
    // that fail to parse are not.
    joins_.push_back(*join);
    if (config_.join_status != 200) {
      response.status = config_.join_status;
      return;
    }
    Queue queue;
    // Queues and matches draw on the same counter: a first join gets "q-1", and if its match comes
    // next, that is "m-2".
    queue.record = {"q-" + std::to_string(next_id_++), join->lobby_id, join->region, join->players,
                    config_.steps.empty() ? mm::QueueState::Searching : config_.steps.front(), join->mode,
                    now_seconds(), now_seconds(), std::nullopt};
    queues_[queue.record.id] = queue;
    reply_json(response, engine::json::to_string(queue.record));
  });

  server.Get("/matchmaking/status", [this](const httplib::Request& request, httplib::Response& response) {
    count_request(request);
    std::lock_guard lock(mutex_);
    auto it = queues_.find(request.get_param_value("id"));
    if (it == queues_.end()) {
      response.status = 404;
      return;
    }
    Queue& queue = it->second;
    // Advances before answering, because the join reply already gave the first step. With the
    // default steps the join says searching, the first request matched, and the second and later
    // ones ready. Adding 1 on the left avoids the unsigned wrap of size() - 1 when there are no
    // steps.
    if (queue.step + 1 < config_.steps.size()) ++queue.step;
    queue.record.state = config_.steps.empty() ? mm::QueueState::Searching : config_.steps[queue.step];
    queue.record.updated_at = now_seconds();
    // The match_id test makes one match per queue: going from matched to ready keeps the id.
    if ((queue.record.state == mm::QueueState::Matched || queue.record.state == mm::QueueState::Ready) &&
        !queue.record.match_id) {
      mm::MatchStatusResponse match{"m-" + std::to_string(next_id_++), mm::MatchState::Ready, config_.server_name,
                                    config_.server_ip, config_.server_port, {}, {}, now_seconds()};
      // Players alternate between teams: of four, 0 and 2 go to team_a, 1 and 3 to team_b.
      for (std::size_t i = 0; i < queue.record.players.size(); ++i) {
        (i % 2 == 0 ? match.team_a : match.team_b).push_back(queue.record.players[i]);
      }
      queue.record.match_id = match.id;
      matches_[match.id] = match;
    }
    reply_json(response, engine::json::to_string(queue.record));
  });

  server.Get("/match/status", [this](const httplib::Request& request, httplib::Response& response) {
    count_request(request);
    std::lock_guard lock(mutex_);
    auto it = matches_.find(request.get_param_value("id"));
    if (it == matches_.end()) {
      response.status = 404;
      return;
    }
    // The address is taken from the configuration again, so a change made after the match was
    // created is reported.
    it->second.ip = config_.server_ip;
    it->second.port = config_.server_port;
    reply_json(response, engine::json::to_string(it->second));
  });

  server.Delete("/matchmaking/leave", [this](const httplib::Request& request, httplib::Response& response) {
    count_request(request);
    std::lock_guard lock(mutex_);
    const std::string lobby = request.get_param_value("lobby_id");
    left_.push_back(lobby);
    // Only queues are removed; a match already made from one can still be looked up.
    const auto removed = std::erase_if(queues_, [&](const auto& entry) { return entry.second.record.lobby_id == lobby; });
    response.status = config_.leave_status != 0 ? config_.leave_status : removed > 0 ? 200 : 404;
  });

  server.Get("/matchmaking/find", [this](const httplib::Request& request, httplib::Response& response) {
    count_request(request);
    std::lock_guard lock(mutex_);
    const std::string player = request.get_param_value("steamid");
    if (config_.report_active_matches) {
      for (const auto& [id, match] : matches_) {
        auto holds = [&](const std::vector<mm::QueuePlayer>& team) {
          return std::any_of(team.begin(), team.end(), [&](const mm::QueuePlayer& p) { return p.steam_id == player; });
        };
        if (holds(match.team_a) || holds(match.team_b)) {
          // Changes a copy, so the stored match keeps its own state for match status requests.
          mm::MatchStatusResponse active = match;
          active.state = mm::MatchState::InProgress;
          reply_json(response, engine::json::to_string(active));
          return;
        }
      }
    }
    response.status = 404;
  });
}

void Backend::set_base(std::string base) {
  std::lock_guard lock(mutex_);
  base_ = std::move(base);
}

void Backend::count_request(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  // The path has no query string, so status requests for different ids share one count.
  ++counts_[request.path];
}

void Backend::release_held_probes() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a probe between its check and its wait cannot miss the wake-up.
    // It is not reset here, so later probes that would be held are answered at once.
    release_ = true;
  }
  released_.notify_all();
}

std::vector<mm::JoinQueueRequest> Backend::joins() const {
  std::lock_guard lock(mutex_);
  return joins_;
}

int Backend::count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // Uses find because operator[] would insert an entry, which a const method cannot do.
  auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<std::string> Backend::left_lobbies() const {
  std::lock_guard lock(mutex_);
  return left_;
}

}  // namespace tools::mock_backend
