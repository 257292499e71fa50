#pragma once
// The client program as the game builds it around its networking (no window, no menus: the tests
// write the menu's requests themselves), and the game's server on 127.0.0.1 serving the shipped
// world with admission: development admission for clients without a ticket, and Steam tickets
// checked against a mock Steam Web API. Admitted players are spawned on one map, as the store
// would spawn them. Each frame updates the server, then every client.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/game/tests/game_test_support.hpp"
#include "core/map/membership.hpp"
#include "core/network/client_replication.hpp"
#include "core/network/plugin.hpp"
#include "core/network/server/admission.hpp"
#include "core/network/server/plugin.hpp"
#include "core/network/server/tests/admission_harness.hpp"
#include "core/network/wire.hpp"
#include "core/player/bundle.hpp"
#include "game/network/client.hpp"
#include "game/network/connection.hpp"
#include "game/network/plugin.hpp"
#include "game/network/practice.hpp"
#include "game/ui/menu/menu_error.hpp"

namespace game::network::testing {

namespace net = mechanics_core::network;
using mechanics_core::state::AppState;
using mechanics_core::state::ServerState;

// Resource of a test client: every menu error its networking wrote.
struct SeenMenuErrors {
  std::vector<ui::menu::MenuErrorEvent> all;
};

inline std::unique_ptr<engine::App> client_app() {
  auto app = std::make_unique<engine::App>();
  mechanics_core::testing::add_engine_plugins(*app);
  app->insert_resource(engine::TimeUpdateStrategy::automatic());
  app->add_plugins(engine::StatesPlugin{});
  app->add_plugins(Plugin{}, net::Plugin{}, mechanics_core::testing::shipped_game());
  app->init_resource<SeenMenuErrors>();
  app->add_systems(engine::Update,
                   [](engine::EventReader<ui::menu::MenuErrorEvent> errors, engine::ResMut<SeenMenuErrors> seen) {
                     for (const auto& e : errors.read()) seen->all.push_back(e);
                   });
  return app;
}

template <class S>
S state_of(engine::App& app) {
  return app.world().resource<engine::State<S>>().get();
}
template <class S>
void request(engine::App& app, S value) {
  app.world().resource_mut<engine::NextState<S>>()->set(std::move(value));
}
template <class E>
void send(engine::App& app, E event) {
  app.world().resource_mut<engine::Events<E>>()->send(std::move(event));
}

inline bool has_connection(engine::App& app) {
  return app.world().has_resource<net::ReplicationClient>() || app.world().has_resource<net::UdpClientTransport>() ||
         app.world().has_resource<net::ServerEntityMap>();
}

class ClientServer : public ::testing::Test {
 protected:
  // The server of the shipped world, serving on a free port of 127.0.0.1.
  void start_server() {
    server_ = std::make_unique<engine::App>();
    engine::App& app = *server_;
    mechanics_core::testing::add_engine_plugins(app);
    app.insert_resource(engine::TimeUpdateStrategy::automatic());
    app.insert_resource(net::NetworkStatus{net::ClientStatus::Disconnected, true});
    app.add_plugins(net::server::Plugin{});
    app.insert_resource(net::server::DevelopmentAdmission{true});
    app.insert_resource(*net::server::SteamWebApi::loopback_mock(steam_.base()));
    app.insert_resource(net::server::SteamConfig{"KEY123", "480"});
    app.insert_resource(mechanics_core::team::Teams::create_from_env({"100"}, {"200"}));
    app.add_plugins(net::server::AdmissionPlugin{}, mechanics_core::testing::shipped_game());
    app.add_systems(engine::Update, spawn_admitted);
    const net::Protocol& protocol = app.world().resource<net::Protocol>();
    auto created = net::server::create_server(0, "127.0.0.1", std::nullopt, net::channel_layout(protocol),
                                              net::protocol_fingerprint(protocol));
    ASSERT_TRUE(created) << created.error();
    port_ = created->transport.server->port();
    created->server.admitted = &net::server::has_player;
    app.insert_resource(std::move(created->server));
    app.insert_resource(std::move(created->transport));
  }

  // The store's part: each admitted player stands on one map.
  static void spawn_admitted(engine::EventReader<net::server::SpawnPlayerEvent> spawns,
                             engine::ResMut<mechanics_core::map::MapMarkerDB> maps, engine::Commands commands) {
    for (const auto& spawn : spawns.read()) {
      auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
      maps->by_player[spawn.client_id] = "bo_grass.tmx";
      commands.spawn(mechanics_core::player::PlayerBundle::create(spawn.client_id, spawn.email, spawn.name, record),
                     mechanics_core::map::MapMarker{"bo_grass.tmx"});
    }
  }

  // A client program that has loaded its content and waits in the menu.
  engine::App& client() {
    clients_.push_back(client_app());
    engine::App& app = *clients_.back();
    EXPECT_TRUE(until([&] {
      return state_of<AppState>(app) == AppState::Menu && state_of<ServerState>(app) == ServerState::Connecting;
    }));
    return app;
  }

  // What the main menu's join button does.
  static void join(engine::App& app, IpAddress ip, uint16_t port,
                   std::optional<std::vector<uint8_t>> ticket = std::nullopt) {
    send(app, Client{std::move(ticket), port, ip});
    request(app, AppState::Loading);
  }

  bool until(const std::function<bool()>& done, int limit = 4000) {
    for (int i = 0; i < limit; ++i) {
      if (server_) server_->update();
      for (auto& c : clients_) c->update();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void run(int frames) {
    until([] { return false; }, frames);
  }

  net::server::testing::MockSteam steam_;
  std::unique_ptr<engine::App> server_;
  std::vector<std::unique_ptr<engine::App>> clients_;
  uint16_t port_ = 0;
};

}  // namespace game::network::testing
