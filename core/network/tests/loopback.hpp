#pragma once
// A server app and client apps of the replication layer on 127.0.0.1, each updated in turn on the
// real clock, over a small protocol of its own (the game's is tested with the game).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/network/client_replication.hpp"
#include "core/network/entity_map.hpp"
#include "core/network/registration.hpp"
#include "core/network/wire.hpp"
#include "core/network/server_replication.hpp"
#include "engine/app/app.hpp"
#include "engine/reflect/reflect.hpp"

namespace mechanics_core::network::testing {

struct Position {
  float x = 0;
  float y = 0;
  static constexpr std::string_view type_name = "Position";
  static constexpr auto fields() {
    return std::tuple{engine::reflect::field("x", &Position::x), engine::reflect::field("y", &Position::y)};
  }
  bool operator==(const Position&) const = default;
};
using Label = engine::reflect::Newtype<"Label", std::string>;
using Hp = engine::reflect::Newtype<"Hp", uint32_t>;
using Follows = engine::reflect::Newtype<"Follows", engine::Entity>;
// Client events.
using Ping = engine::reflect::Newtype<"Ping", uint32_t>;
using Shout = engine::reflect::Newtype<"Shout", std::string>;
// Server events: a count, and the announcement of an entity by its server id.
using Count = engine::reflect::Newtype<"Count", uint32_t>;
using Announce = engine::reflect::Newtype<"Announce", uint64_t>;

inline void register_protocol(engine::App& app) {
  add_client_event<Ping>(app, Delivery::Unreliable);
  add_client_event<Shout>(app, Delivery::ReliableOrdered);
  add_server_event<Count>(app);
  add_server_event<Announce>(app);
  replicate_group<Position, Label>(app);
  replicate<Hp>(app);
  replicate<Follows>(app);
}

inline std::chrono::milliseconds kPause{1};

class Loopback {
 public:
  explicit Loopback(std::optional<uint16_t> via_port = std::nullopt) : server_(std::make_unique<engine::App>()) {
    server_->add_plugins(ServerReplicationPlugin{});
    register_protocol(*server_);
    udp::ServerSettings settings;
    settings.bind_address = "127.0.0.1";
    settings.channels = channel_layout(server_->world().resource<Protocol>());
    settings.fingerprint = protocol_fingerprint(server_->world().resource<Protocol>());
    auto bound = udp::UdpServer::bind(settings);
    if (!bound) throw std::runtime_error(bound.error());
    port_ = (*bound)->port();
    server_->insert_resource(ReplicationServer{});
    server_->insert_resource(UdpServerTransport{std::move(*bound)});
    (void)via_port;
  }

  engine::App& server() { return *server_; }
  engine::World& world() { return server_->world(); }
  ReplicationServer& replication() { return server_->world().resource_mut<ReplicationServer>().get_mut(); }
  uint16_t port() const { return port_; }

  // A client app connecting to `port` (the server's unless a proxy sits between).
  engine::App& add_client(uint64_t id, std::optional<uint16_t> port = std::nullopt) {
    auto app = std::make_unique<engine::App>();
    app->add_plugins(ClientReplicationPlugin{});
    register_protocol(*app);
    auto started = start_connection(app->world(), ConnectRequest{"127.0.0.1", port.value_or(port_), id, {}});
    if (!started) throw std::runtime_error(started.error());
    clients_.push_back(std::move(app));
    return *clients_.back();
  }
  engine::App& client(std::size_t i) { return *clients_[i]; }

  // A bare link of this protocol to the server, for tests that read the messages themselves.
  std::unique_ptr<udp::UdpClient> bare_link(uint64_t id) {
    const Protocol& protocol = world().resource<Protocol>();
    udp::ClientSettings settings;
    settings.server_ip = "127.0.0.1";
    settings.port = port_;
    settings.client_id = id;
    settings.fingerprint = protocol_fingerprint(protocol);
    settings.channels = channel_layout(protocol);
    auto link = udp::UdpClient::connect(std::move(settings));
    if (!link) throw std::runtime_error(link.error());
    return std::move(*link);
  }

  void step(const std::function<void()>& between = {}) {
    server_->update();
    if (between) between();
    for (auto& c : clients_) c->update();
    std::this_thread::sleep_for(kPause);
  }
  // Steps until `done`; false after `limit` steps.
  bool until(const std::function<bool()>& done, int limit = 3000, const std::function<void()>& between = {}) {
    for (int i = 0; i < limit; ++i) {
      step(between);
      if (done()) return true;
    }
    return false;
  }

  static ConnectionStatus status(engine::App& app) { return app.world().resource<ReplicationClient>().status(); }
  bool all_connected() {
    for (auto& c : clients_) {
      if (status(*c) != ConnectionStatus::Connected) return false;
    }
    return true;
  }

  // The client's copy of a server entity, if it has one.
  static std::optional<engine::Entity> copy_of(engine::App& app, engine::Entity server_entity) {
    return app.world().resource<ServerEntityMap>().local_of(server_entity);
  }
  template <class C>
  static const C* get(engine::App& app, engine::Entity server_entity) {
    auto local = copy_of(app, server_entity);
    return local ? app.world().get<C>(*local) : nullptr;
  }

 private:
  std::unique_ptr<engine::App> server_;
  std::vector<std::unique_ptr<engine::App>> clients_;
  uint16_t port_ = 0;
};

}  // namespace mechanics_core::network::testing
