// Admission on 127.0.0.1: the development identities, clients turned away without the switch or
// with a ticket that no Steam configuration can check, and the clean-up after a client leaves.

#include "core/network/server/admission.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/network/server/tests/game_loopback.hpp"
#include "core/network/client_replication.hpp"
#include "core/network/conditions.hpp"
#include "core/network/wire.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::server {
namespace {

using engine::log::CaptureSink;
using engine::log::Level;

// Runs a server and its clients in one process and judges admission by what it leaves in the
// server's world: spawn requests, online players, team members and log lines. The identity picker
// is called directly on a table filled by hand, while the fixture tests drive whole programs.
// There start must come before connect, because connect uses the port that starting the server
// stores. Frames advance only inside until, so an expectation about the network's outcome has to
// follow a wait for it.
TEST(Admission, DevelopmentIdentitiesAreTheLowestFree) {
  state::OnlinePlayers online;
  EXPECT_EQ(next_development_identity(online).email, "1@steam");
  EXPECT_EQ(next_development_identity(online).name, "dev");
  // With 1 and 3 taken, the answer is the gap at 2 and not 4. The number shows in the name from
  // the second identity on, so 1 gives plain dev and 2 gives dev2.
  online.insert(10, "1@steam");
  online.insert(11, "3@steam");
  const DevelopmentIdentity second = next_development_identity(online);
  EXPECT_EQ(second.steam_id, "2");
  EXPECT_EQ(second.email, "2@steam");
  EXPECT_EQ(second.name, "dev2");
}

class Clients : public testing::GameLoopback {
 protected:
  void start(bool development) {
    start_server(true);
    // Set before any client connects, so the switch already holds when the first admission is
    // decided.
    server_->insert_resource(DevelopmentAdmission{development});
    // Steam ids 1 and 2 match the first two development identities, one in each team, so two
    // ticketless clients end up in teams A and B.
    server_->insert_resource(team::Teams::create_from_env({"1"}, {"2"}));
    spawns_ = server_->world().resource_mut<engine::Events<SpawnPlayerEvent>>()->add_cursor();
  }

  static ConnectionStatus status(engine::App& client) {
    return client.world().resource<ReplicationClient>().status();
  }
  // Reads through the kept cursor, so a call returns only what was sent since the previous call. A
  // caller that waits over several frames has to gather the results itself.
  std::vector<SpawnPlayerEvent> spawn_requests() {
    std::vector<SpawnPlayerEvent> out;
    engine::EventReader<SpawnPlayerEvent> reader(server_->world().resource<engine::Events<SpawnPlayerEvent>>(), *spawns_);
    for (const auto& e : reader.read()) out.push_back(e);
    return out;
  }
  // Null until start has run, so spawn_requests must not be called before it.
  std::shared_ptr<uint64_t> spawns_;
};

TEST_F(Clients, TicketlessClientsJoinUnderTheirOwnDevelopmentIdentity) {
  start(true);
  CaptureSink logs;
  engine::App& first = connect(41);
  engine::App& second = connect(42);
  std::vector<SpawnPlayerEvent> requests;
  // The two clients may be admitted in different frames, so each round adds to the list. The
  // checks by index below expect 41 first: it connected first and is updated before 42 in each
  // frame.
  ASSERT_TRUE(until([&] {
    for (auto& r : spawn_requests()) requests.push_back(r);
    return requests.size() == 2;
  }));
  auto text = [](const SpawnPlayerEvent& e) { return std::to_string(e.client_id) + " " + e.name + " " + e.email; };
  EXPECT_EQ(text(requests[0]), "41 dev 1@steam");
  EXPECT_EQ(text(requests[1]), "42 dev2 2@steam");
  const auto& online = world().resource<state::OnlinePlayers>();
  EXPECT_EQ(online.client_of("1@steam"), 41u);
  EXPECT_EQ(online.client_of("2@steam"), 42u);
  const auto& teams = world().resource<team::Teams>();
  EXPECT_EQ(teams.team_id_of(41), team::TeamId::A);
  EXPECT_EQ(teams.team_id_of(42), team::TeamId::B);
  EXPECT_TRUE(logs.contains("Client 41 attempting to connect"));
  EXPECT_TRUE(logs.contains("Parsed ticket length: 0 bytes"));
  EXPECT_EQ(status(first), ConnectionStatus::Connected);
  EXPECT_EQ(status(second), ConnectionStatus::Connected);

  // The first leaves: its traces go, its player is despawned after the store hears of it.
  const engine::Entity player = world().spawn(Replicated{}, player::Player{41});
  std::vector<PlayerLeaving> leaving;
  // Registered before the connection closes, since an observer hears only of triggers that come
  // after it.
  server_->add_observer([&](engine::Trigger<PlayerLeaving> t) { leaving.push_back(*t); });
  close_connection(first.world());
  ASSERT_TRUE(until([&] { return !world().contains(player); }));
  ASSERT_EQ(leaving.size(), 1u);
  EXPECT_EQ(leaving[0].entity, player);
  EXPECT_FALSE(world().resource<state::OnlinePlayers>().client_of("1@steam"));
  EXPECT_FALSE(world().resource<team::Teams>().team_id_of(41));
  EXPECT_TRUE(logs.contains("Despawning entity of player: 41 -- connection terminated by the client"));

  // Its development identity is free again.
  connect(43);
  // Client 42 still holds 2@steam, so the lowest free number is 1 again and not 3.
  ASSERT_TRUE(until([&] { return world().resource<state::OnlinePlayers>().client_of("1@steam") == 43u; }));
}

TEST_F(Clients, WithoutTheSwitchOrWithATicketAClientIsTurnedAway) {
  start(false);
  CaptureSink logs;
  engine::App& ticketless = connect(51);
  // These bytes read as deadbeef in lowercase hex, the text the last check looks for in every log
  // record.
  const std::vector<uint8_t> ticket = {0xde, 0xad, 0xbe, 0xef};
  engine::App& ticketed = connect(52, ticket);
  ASSERT_TRUE(until([&] {
    return status(ticketless) == ConnectionStatus::Disconnected && status(ticketed) == ConnectionStatus::Disconnected;
  }));
  EXPECT_TRUE(spawn_requests().empty());
  EXPECT_TRUE(world().resource<state::OnlinePlayers>().empty());
  // The length of a ticket may be logged, its content may not; the loop below checks the second
  // half of that rule.
  EXPECT_TRUE(logs.contains("Parsed ticket length: 4 bytes"));
  for (const auto& record : logs.records()) EXPECT_EQ(record.message.find("deadbeef"), std::string::npos);
}

}  // namespace
}  // namespace mechanics_core::network::server
