#pragma once
// A bot client of the game for the server's tests: the game's own client-side app (GamePlugin
// and the network plugins over the shipped content, as the desktop client builds it) connected
// to a server on 127.0.0.1, without a Steam ticket (it joins through development admission) or
// with one (the server checks it with Steam). It sees what the server replicates and plays by
// sending inputs only.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/game/tests/game_test_support.hpp"
#include "core/network/client_replication.hpp"
#include "core/network/conditions.hpp"
#include "core/network/server/plugin.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/vec.hpp"

namespace server::testing {

class Bot {
 public:
  Bot(uint16_t port, uint64_t client_id, const std::optional<std::vector<uint8_t>>& ticket = std::nullopt)
      : client_id_(client_id) {
    namespace net = mechanics_core::network;
    app_ = std::make_unique<engine::App>();
    mechanics_core::testing::add_engine_plugins(*app_);
    app_->insert_resource(engine::TimeUpdateStrategy::automatic());
    app_->insert_resource(net::NetworkStatus{});
    app_->add_plugins(net::server::Plugin{}, mechanics_core::testing::shipped_game());
    started_ = static_cast<bool>(net::start_connection(
        app_->world(), net::ConnectRequest{"127.0.0.1", port, client_id, net::create_user_data(ticket)}));
  }

  bool started() const { return started_; }
  void update() { app_->update(); }
  bool connected() {
    return app_->world().resource<mechanics_core::network::ReplicationClient>().status() ==
           mechanics_core::network::ConnectionStatus::Connected;
  }
  uint64_t id() const { return client_id_; }

  // Where this bot's own player stands, once the server shows it.
  std::optional<engine::Vec2> position() {
    engine::Query<const mechanics_core::player::Player&, const engine::Transform&> players(app_->world());
    for (auto [player, transform] : players) {
      if (player.value == client_id_) return engine::Vec2{transform.translation.x, transform.translation.y};
    }
    return std::nullopt;
  }

  // Walks in a direction (any length; zero stands still).
  void walk(engine::Vec2 direction) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (length > 0.0f) direction = {direction.x / length, direction.y / length};
    app_->world().send_event(mechanics_core::player::MoveDirection{direction});
  }
  // Walks towards a point; true once within `reach` of it.
  bool walk_to(engine::Vec2 target, float reach = 8.0f) {
    const auto at = position();
    if (!at) return false;
    const engine::Vec2 d{target.x - at->x, target.y - at->y};
    if (d.x * d.x + d.y * d.y <= reach * reach) return true;
    walk(d);
    return false;
  }

  engine::World& world() { return app_->world(); }

 private:
  uint64_t client_id_;
  std::unique_ptr<engine::App> app_;
  bool started_ = false;
};

}  // namespace server::testing
