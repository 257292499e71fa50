#pragma once
// Programs of the game on 127.0.0.1, built with GamePlugin and the server network plugin as both
// real programs are: one server with its UDP transport bound to a free port, and clients that
// connect to it. Each frame updates the server, then every client.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/game/tests/game_test_support.hpp"
#include "core/network/client_replication.hpp"
#include "core/network/conditions.hpp"
#include "core/network/server/admission.hpp"
#include "core/network/server/plugin.hpp"
#include "core/network/wire.hpp"

namespace mechanics_core::network::server::testing {

inline std::unique_ptr<engine::App> game_app(NetworkStatus status, bool admission = false) {
  auto app = std::make_unique<engine::App>();
  mechanics_core::testing::add_engine_plugins(*app);
  app->insert_resource(engine::TimeUpdateStrategy::automatic());
  app->insert_resource(status);
  app->add_plugins(Plugin{});
  if (admission) app->add_plugins(AdmissionPlugin{});
  app->add_plugins(mechanics_core::testing::shipped_game());
  return app;
}

class GameLoopback : public ::testing::Test {
 protected:
  // The server program, serving on a free port; only clients with a player are served.
  void start_server(bool admission = false) {
    server_ = game_app(NetworkStatus{ClientStatus::Disconnected, true}, admission);
    const Protocol& protocol = server_->world().resource<Protocol>();
    auto created = create_server(0, "127.0.0.1", std::nullopt, channel_layout(protocol), protocol_fingerprint(protocol));
    ASSERT_TRUE(created) << created.error();
    port_ = created->transport.server->port();
    created->server.admitted = &has_player;
    server_->insert_resource(std::move(created->server));
    server_->insert_resource(std::move(created->transport));
  }

  // A client program connecting with this id, and a ticket in its user data if given.
  engine::App& connect(uint64_t id, const std::optional<std::vector<uint8_t>>& ticket = std::nullopt) {
    clients_.push_back(game_app(NetworkStatus{}));
    engine::App& app = *clients_.back();
    EXPECT_TRUE(start_connection(app.world(), ConnectRequest{"127.0.0.1", port_, id, create_user_data(ticket)}));
    return app;
  }

  bool until(const std::function<bool()>& done, int limit = 4000) {
    for (int i = 0; i < limit; ++i) {
      server_->update();
      for (auto& c : clients_) c->update();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void run(int frames) {
    until([] { return false; }, frames);
  }

  engine::World& world() { return server_->world(); }

  std::unique_ptr<engine::App> server_;
  std::vector<std::unique_ptr<engine::App>> clients_;
  uint16_t port_ = 0;
};

}  // namespace mechanics_core::network::server::testing
