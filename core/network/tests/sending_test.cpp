// The run conditions, the sending interface, local delivery and the recorder.

#include "core/network/sending.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/network/conditions.hpp"
#include "core/network/local_delivery.hpp"
#include "core/network/recorder.hpp"
#include "core/network/registration.hpp"
#include "core/player/events.hpp"
#include "core/state/events.hpp"

namespace mechanics_core::network {
namespace {

using state::RespawnTimerUpdate;

// Each row pairs a NetworkStatus, or none, with the answers expected from has_authority,
// client_connected and server_running. Authority holds whenever the client side is Disconnected,
// so it alone does not tell a server from practice; server_running does.
TEST(Conditions, FollowTheConnectionStates) {
  struct Case {
    std::optional<NetworkStatus> status;
    bool authority, connected, running;
  };
  const Case cases[] = {
      {std::nullopt, true, false, false},                                  // no network at all
      {NetworkStatus{ClientStatus::Disconnected, false}, true, false, false},  // practice, or before connecting
      {NetworkStatus{ClientStatus::Disconnected, true}, true, false, true},    // the server
      {NetworkStatus{ClientStatus::Connecting, false}, false, false, false},
      {NetworkStatus{ClientStatus::Connected, false}, false, true, false},
  };
  for (const Case& c : cases) {
    engine::World world;
    if (c.status) world.insert_resource(*c.status);
    // Calls a condition as a plain function, without a schedule. A world that lacks the resource
    // must yield an empty optional, which is how the first row reaches the conditions.
    auto ask = [&](bool (*condition)(std::optional<engine::Res<NetworkStatus>>)) {
      std::optional<engine::Res<NetworkStatus>> res;
      if (auto* status = world.resource_ptr<NetworkStatus>()) res.emplace(status, engine::ComponentTicks{}, 0);
      return condition(res);
    };
    EXPECT_EQ(ask(has_authority), c.authority);
    EXPECT_EQ(ask(client_connected), c.connected);
    EXPECT_EQ(ask(server_running), c.running);
  }
}

// A recorded entry without its time, so the defaulted comparison lets a whole list be checked in
// one EXPECT_EQ.
struct Sent {
  std::string name;
  SendMode mode;
  std::string text;
  bool operator==(const Sent&) const = default;
};

std::vector<Sent> sent(engine::App& app) {
  std::vector<Sent> out;
  for (const auto& e : app.world().resource<SentEvents>().entries) out.push_back({std::string(e.name), e.mode, e.text});
  return out;
}

// Registration order matters here: GameStateEvent comes before RespawnTimerUpdate and so has the
// lower channel, which fixes the order the recorder test expects.
struct ProtocolPlugin {
  void build(engine::App& app) {
    add_client_event<player::Melee>(app, Delivery::Unreliable);
    add_server_event<state::GameStateEvent>(app);
    add_server_event<RespawnTimerUpdate>(app);
  }
};

void prepare(engine::App& app) {
  // Time is advanced by hand, 7.8125 ms (1/128 s) per update, so results do not depend on how fast
  // the test runs.
  app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(7'812'500)));
  app.add_plugins(ProtocolPlugin{});
}

TEST(Sending, EveryModeReachesTheRecorderInOrder) {
  engine::App app;
  prepare(app);
  map::MapMarkerDB markers;
  // Players 7 and 8 stand on different maps, so an event for one map must reach exactly one of
  // them.
  markers.by_player = {{7, "bo_grass.tmx"}, {8, "bo_sand.tmx"}};
  app.insert_resource(markers);
  app.add_systems(engine::FixedUpdate, [](ServerEventWriter<RespawnTimerUpdate> clients,
                                          ServerEventWriter<state::GameStateEvent> states,
                                          engine::Res<map::MapMarkerDB> db, engine::Local<int> runs) {
    // The counter is kept between runs of the system, so only the first step sends. The later
    // updates then show that nothing is recorded twice.
    if ((*runs)++ > 0) return;
    states.broadcast(state::GameStateEvent{state::game_state::Ready{}});
    clients.send_to(5, RespawnTimerUpdate{2.5f});
    clients.broadcast_except(5, RespawnTimerUpdate{1.0f});
    // A map event has no send mode of its own: it is recorded as a direct send to each player
    // found on that map, here direct(7).
    send_event_in_map("bo_grass.tmx", RespawnTimerUpdate{0.5f}, clients, *db);
    send_event_in_map("bo_ice.tmx", RespawnTimerUpdate{0.25f}, clients, *db);  // nobody there
  });
  app.add_plugins(RecordSentEventsPlugin{});
  app.update(3);

  // Within one step, kinds are listed in channel order.
  EXPECT_EQ(sent(app), (std::vector<Sent>{
                           {"GameStateEvent", SendMode::broadcast(), "GameStateEvent(Ready)"},
                           {"RespawnTimerUpdate", SendMode::direct(5), "RespawnTimerUpdate(2.5)"},
                           {"RespawnTimerUpdate", SendMode::broadcast_except(5), "RespawnTimerUpdate(1.0)"},
                           {"RespawnTimerUpdate", SendMode::direct(7), "RespawnTimerUpdate(0.5)"},
                       }));
  const auto& entries = app.world().resource<SentEvents>().entries;
  EXPECT_EQ(entries.front().at, engine::Duration::from_nanos(7'812'500));
  // The three are the sends to 5, to all but 5, and to 7. The event for the empty map adds no
  // entry, and GameStateEvent is left out by type.
  EXPECT_EQ(app.world().resource<SentEvents>().events_of<RespawnTimerUpdate>().size(), 3u);
}

// What the local side of a single-player program receives: client events from client 0, and the
// server event copies that reach client 0.
struct Received {
  // The lists only grow over the steps, so an event delivered twice would show up as an extra
  // element.
  std::vector<uint64_t> melee_from;
  std::vector<float> countdowns;
  std::vector<std::string> states;
};

// Adds one system that collects what arrives and one that sends. The callers update three times,
// which leaves later steps for the reader to pick up what was sent in the first.
void add_local_side(engine::App& app) {
  app.insert_resource(Received{});
  app.add_systems(engine::FixedUpdate, [](engine::EventReader<FromClient<player::Melee>> melee,
                                          engine::EventReader<RespawnTimerUpdate> countdowns,
                                          engine::EventReader<state::GameStateEvent> states,
                                          engine::ResMut<Received> received) {
    for (const auto& m : melee.read()) received->melee_from.push_back(m.client_id);
    for (const auto& c : countdowns.read()) received->countdowns.push_back(c.seconds_left);
    for (const auto& s : states.read()) received->states.push_back(engine::debug_string(s.state));
  });
  app.add_systems(engine::FixedUpdate, [](engine::EventWriter<player::Melee> melee,
                                          ServerEventWriter<RespawnTimerUpdate> clients,
                                          ServerEventWriter<state::GameStateEvent> states, engine::Local<int> runs) {
    if ((*runs)++ > 0) return;
    melee.send(player::Melee{});
    clients.send_to(0, RespawnTimerUpdate{3.0f});          // the local player
    clients.send_to(4, RespawnTimerUpdate{4.0f});          // someone else
    clients.broadcast_except(0, RespawnTimerUpdate{5.0f});  // everyone but the local player
    // Leaving out client 4 still includes client 0, so 6.0 arrives. Each countdown has its own
    // value, which shows which call got through: 3.0 and 6.0 do, 4.0 and 5.0 do not.
    clients.broadcast_except(4, RespawnTimerUpdate{6.0f});
    states.broadcast(state::GameStateEvent{state::game_state::Waiting{}});
  });
  app.add_plugins(LocalDeliveryPlugin{});
}

// No NetworkStatus is inserted, which is the first row of the conditions table: authority without
// a running server.
TEST(LocalDelivery, SinglePlayerSendsItsEventsToItself) {
  engine::App app;
  prepare(app);
  add_local_side(app);
  app.update(3);
  const Received& received = app.world().resource<Received>();
  EXPECT_EQ(received.melee_from, (std::vector<uint64_t>{0}));
  EXPECT_EQ(received.countdowns, (std::vector<float>{3.0f, 6.0f}));
  EXPECT_EQ(received.states, (std::vector<std::string>{"Waiting"}));
}

// The last status also has authority, yet nothing may be delivered locally because a server is
// running. Authority alone is therefore not enough to turn local delivery on.
TEST(LocalDelivery, NotWhereATransportCarriesTheEvents) {
  for (NetworkStatus status : {NetworkStatus{ClientStatus::Connected, false}, NetworkStatus{ClientStatus::Connecting, false},
                               NetworkStatus{ClientStatus::Disconnected, true}}) {
    engine::App app;
  prepare(app);
    app.insert_resource(status);
    add_local_side(app);
    app.update(3);
    const Received& received = app.world().resource<Received>();
    EXPECT_TRUE(received.melee_from.empty());
    EXPECT_TRUE(received.countdowns.empty());
    EXPECT_TRUE(received.states.empty());
  }
}

}  // namespace
}  // namespace mechanics_core::network
