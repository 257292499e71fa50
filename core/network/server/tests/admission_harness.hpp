/*
 * Runs the whole admission inside one test process and lets the test advance it step by step.
 * MockSteam answers from tables of canned replies on its own HTTP server, while AdmissionHarness
 * owns the server app, its UDP transport and the client apps. A test sets the replies, connects a
 * client and then calls one of the waiting methods, which update the server and the clients
 * through step. Outcomes are read from spawned, seen and the server's resources, and time limits
 * are reached by moving the clock with set_wall instead of waiting.
 */
#pragma once
// A server app with the admission on a real UDP transport on 127.0.0.1, real clients of the
// replication layer that connect with a ticket in their user data, and a mock Steam Web API
// (cpp-httplib on 127.0.0.1) whose replies each test sets. The server's wall clock is the test's.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/network/client_replication.hpp"
#include "core/network/server/admission.hpp"
#include "core/network/server_replication.hpp"
#include "core/network/wire.hpp"
#include "core/state/app_state.hpp"
#include "core/state/resources.hpp"
#include "core/team/teams.hpp"
#include "engine/app/app.hpp"
#include "engine/http/testing/loopback_server.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::server::testing {

// One canned HTTP reply, optionally late.
struct Reply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};
};

// The mock Steam Web API: verdicts by ticket (lower-case hex), summaries by SteamID. Anything
// not set is answered 404.
class MockSteam {
 public:
  // Both routes are in place before the server starts, so no request can meet a server that lacks
  // them. A request without the expected parameter looks up an empty key.
  MockSteam() {
    http_.server().Get("/ISteamUserAuth/AuthenticateUserTicket/v1/",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         answer(verdicts_, request.get_param_value("ticket"), response);
                       });
    http_.server().Get("/ISteamUser/GetPlayerSummaries/v2/",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         answer(summaries_, request.get_param_value("steamids"), response);
                       });
    http_.start();
  }

  // Replaces an earlier reply for the same ticket. The lock is needed because the HTTP handlers
  // read the table on the server's threads while the test writes it.
  void verdict(const std::string& ticket_hex, Reply reply) {
    std::lock_guard lock(mutex_);
    verdicts_[ticket_hex] = std::move(reply);
  }
  void summaries(const std::string& steam_id, Reply reply) {
    std::lock_guard lock(mutex_);
    summaries_[steam_id] = std::move(reply);
  }
  std::string base() const { return http_.base(); }
  std::vector<std::string> targets() const { return http_.targets(); }

 private:
  void answer(const std::map<std::string, Reply>& replies, const std::string& key, httplib::Response& response) {
    // Stays as it is when the key has no entry, which gives the 404.
    Reply reply{404, "", {}};
    {
      std::lock_guard lock(mutex_);
      // Copied out under the lock, so the test may replace the entry while this reply is still
      // being delayed.
      if (auto it = replies.find(key); it != replies.end()) reply = it->second;
    }
    // Sleeps without the lock; a slow reply would otherwise hold up other requests and the test's
    // own calls to verdict and summaries.
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    response.status = reply.status;
    response.set_content(reply.body, "application/json");
  }

  std::mutex mutex_;
  std::map<std::string, Reply> verdicts_;
  std::map<std::string, Reply> summaries_;
  // Declared last so that it is destroyed first, before the tables and the mutex its handlers use.
  engine::http::testing::LoopbackServer http_;
};

// The doubled braces are fmt's escapes for single ones, and the bools print as JSON true and
// false. ownersteamid is not among the fields of SteamAuthParams, so the reader also meets a
// member it has no place for.
inline std::string ok_verdict(const std::string& steam_id, bool vac = false, bool publisher = false) {
  return fmt::format(R"({{"response":{{"params":{{"result":"OK","steamid":"{}","ownersteamid":"{}","vacbanned":{},)"
                     R"("publisherbanned":{}}}}}}})",
                     steam_id, steam_id, vac, publisher);
}

// Names go in as they are, so one with a quote or backslash must already be JSON-escaped. An empty
// list gives "players":[], the case of a reply without player data.
inline std::string summaries_of(const std::vector<std::pair<std::string, std::string>>& players) {
  std::string list;
  for (const auto& [id, name] : players) {
    if (!list.empty()) list += ",";
    list += fmt::format(R"({{"steamid":"{}","personaname":"{}","profileurl":"x"}})", id, name);
  }
  return fmt::format(R"({{"response":{{"players":[{}]}}}})", list);
}

// A ticket of `size` bytes that differs for each seed.
inline std::vector<uint8_t> ticket_bytes(std::size_t size, uint8_t seed) {
  // Arithmetic wraps at 256: seed 1 gives 31, 38, 45, and seed 9 starts at 279 - 256 = 23. As 31
  // is odd, the first byte alone differs between any two seeds; only size 0 makes tickets equal.
  std::vector<uint8_t> ticket(size);
  for (std::size_t i = 0; i < size; ++i) ticket[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return ticket;
}

class AdmissionHarness {
 public:
  // Team A lists the SteamIDs "100" and "101", team B "200".
  explicit AdmissionHarness(std::function<void(engine::App&)> before_start = {}) {
    engine::log::set_filter("info");
    server_.add_plugins(engine::StatesPlugin{});
    server_.add_plugins(ServerReplicationPlugin{});
    // The app starts out in Connected, and the constructor binds the socket itself further down,
    // so start_server has no part in these tests.
    server_.insert_state(state::ServerState::Connected);
    server_.insert_resource(*SteamWebApi::loopback_mock(steam_.base()));
    server_.insert_resource(SteamConfig{"KEY123", "480"});
    server_.init_resource<state::OnlinePlayers>();
    server_.insert_resource(team::Teams::create_from_env({"100", "101"}, {"200"}));
    server_.add_plugins(AdmissionPlugin{});
    // The closure reads the atomic at each call, so a set_wall takes effect the next time the
    // server asks for the time.
    server_.world().resource_mut<engine::Clocks>()->unix_epoch = [this] { return engine::Duration::from_nanos(wall_nanos_.load()); };
    server_.add_systems(engine::Update, [this](engine::EventReader<SpawnPlayerEvent> spawns) {
      for (const SpawnPlayerEvent& spawn : spawns.read()) spawned.push_back(spawn);
    });
    server_.add_observer([this](engine::Trigger<ClientConnected> connected) { seen.push_back(connected->client_id); });
    // Runs after the plugins and resources are in place but before the socket is bound, so a test
    // can replace a resource or add systems, and changes to the Protocol still reach the layout
    // and fingerprint below.
    if (before_start) before_start(server_);

    udp::ServerSettings settings;
    settings.bind_address = "127.0.0.1";
    settings.channels = channel_layout(server_.world().resource<Protocol>());
    settings.fingerprint = protocol_fingerprint(server_.world().resource<Protocol>());
    auto bound = udp::UdpServer::bind(settings);
    if (!bound) throw std::runtime_error(bound.error());
    // Read from the bound socket, and before the move below hands that socket to the transport.
    port_ = (*bound)->port();
    server_.insert_resource(ReplicationServer{});
    server_.insert_resource(UdpServerTransport{std::move(*bound)});
  }

  MockSteam& steam() { return steam_; }
  engine::App& server() { return server_; }
  engine::World& world() { return server_.world(); }

  // The server's wall clock, seconds since the Unix epoch (starts at 1,700,000,000 s).
  void set_wall(engine::Duration since_epoch) { wall_nanos_ = static_cast<uint64_t>(since_epoch.as_nanos()); }
  engine::Duration wall() const { return engine::Duration::from_nanos(wall_nanos_.load()); }

  // A client connecting with this user data.
  engine::App& connect(uint64_t client_id, const udp::UserData& user_data) {
    // Each client is an app of its own, held by pointer so that the returned reference stays valid
    // when clients_ grows.
    auto app = std::make_unique<engine::App>();
    app->add_plugins(ClientReplicationPlugin{});
    auto started = start_connection(app->world(), ConnectRequest{"127.0.0.1", port_, client_id, user_data});
    if (!started) throw std::runtime_error(started.error());
    clients_.push_back(std::move(app));
    return *clients_.back();
  }
  engine::App& connect_with_ticket(uint64_t client_id, const std::vector<uint8_t>& ticket) {
    return connect(client_id, create_user_data(ticket));
  }

  void step() {
    server_.update();
    for (auto& c : clients_) c->update();
    // Gives the sockets and the HTTP threads real time to make progress between two updates.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Steps before it first checks, so done is not consulted on the state at the call. The default
  // limit means at least about 4 s of sleeping before it gives up with false.
  bool until(const std::function<bool()>& done, int limit = 4000) {
    for (int i = 0; i < limit; ++i) {
      step();
      if (done()) return true;
    }
    return false;
  }
  void steps(int count) {
    for (int i = 0; i < count; ++i) step();
  }

  bool connected(uint64_t client_id) const {
    const auto* transport = world_const().get_resource<UdpServerTransport>();
    return transport && transport->server && transport->server->is_connected(client_id);
  }
  // Waits until the server has seen the client connect (it may be gone again already).
  bool until_connected(uint64_t client_id) {
    // seen is never cleared, so a client id that connected earlier in the test satisfies this
    // after one step.
    return until([&] { return std::find(seen.begin(), seen.end(), client_id) != seen.end(); });
  }
  // Waits until the admission of a connected client has come to an end: spawned or turned away.
  bool until_settled(uint64_t client_id) {
    return until([&] {
      const bool spawned_now = std::any_of(spawned.begin(), spawned.end(),
                                           [&](const SpawnPlayerEvent& e) { return e.client_id == client_id; });
      // A client that has not connected yet also has neither connection nor admission, so call
      // until_connected first or this ends too early. An earlier spawn under the same id counts as
      // well.
      return spawned_now || (!connected(client_id) && !under_way(client_id));
    });
  }
  bool under_way(uint64_t client_id) const { return pending().contains(client_id); }

  const state::OnlinePlayers& online() const { return world_const().resource<state::OnlinePlayers>(); }
  const team::Teams& teams() const { return world_const().resource<team::Teams>(); }
  const PendingAuthenticatedPlayers& pending() const { return world_const().resource<PendingAuthenticatedPlayers>(); }
  // Null when no team lists the SteamID. The pointer leads into the Teams resource, so fetch it
  // again after the teams are replaced.
  const team::TeamMember* member(const std::string& steam_id) const {
    for (const auto& team : teams().teams) {
      for (const auto& m : team.members) {
        if (m.id == steam_id) return &m;
      }
    }
    return nullptr;
  }

  std::vector<SpawnPlayerEvent> spawned;
  std::vector<uint64_t> seen;  // the clients the server reported connected, in order

 private:
  // The cast gives the const accessors the same world() that the other methods call; the result is
  // const again.
  const engine::World& world_const() const { return const_cast<engine::App&>(server_).world(); }

  MockSteam steam_;
  engine::App server_;
  std::vector<std::unique_ptr<engine::App>> clients_;
  // In nanoseconds: 1.7e18 fits well within 64 unsigned bits.
  std::atomic<uint64_t> wall_nanos_{1'700'000'000ull * 1'000'000'000ull};
  uint16_t port_ = 0;
};

// The admission's log lines ("LEVEL message", target mechanics_core::network::server), in order.
inline std::vector<std::string> admission_lines(const engine::log::CaptureSink& logs) {
  std::vector<std::string> lines;
  for (const auto& record : logs.records()) {
    // Other parts of the engine log to the same sink; the exact target keeps their lines out of
    // the order a test compares.
    if (record.target != "mechanics_core::network::server") continue;
    lines.push_back(std::string(engine::log::level_name(record.level)) + " " + record.message);
  }
  return lines;
}

}  // namespace mechanics_core::network::server::testing
