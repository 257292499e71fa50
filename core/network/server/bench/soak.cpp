// Soak of the game's networking: a server with the shipped world and 30 bot clients on 127.0.0.1,
// for a bounded time (60 s unless given in seconds as the first argument; the number of bots may
// follow), all in this one thread
// at the server's pace of 128 updates a second. Each bot is admitted with a player in one of the
// four maps and sends a movement input every update; the server moves the players. At the end the
// bots stop, the link settles, and every bot's replicated world must equal the server's as that bot
// may see it. Prints bytes per second per client and the server's update time, p50 and p99.
//
//   build/release/core/network/server/network_soak [seconds [bots]]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/game/plugin.hpp"
#include "core/map/map.hpp"
#include "core/map/membership.hpp"
#include "core/network/client_replication.hpp"
#include "core/network/conditions.hpp"
#include "core/network/events.hpp"
#include "core/network/registration.hpp"
#include "core/network/server/plugin.hpp"
#include "core/network/wire.hpp"
#include "core/player/bundle.hpp"
#include "core/player/components.hpp"
#include "core/player/events.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/math/transform.hpp"
#include "engine/task/plugin.hpp"
#include "models/player.hpp"

namespace {

using namespace mechanics_core;
using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::nanoseconds(7'812'500);

// The server side of the bots: a player for each client that connects, moved by its inputs.
// Bots are spread over the four maps, each starting near its map's centre.
void admit_bots(engine::Trigger<network::ClientConnected> connected, engine::Query<const map::Map&> maps,
                engine::Commands commands) {
  const uint64_t id = connected->client_id;
  std::vector<const map::Map*> all;
  for (const map::Map& m : maps) all.push_back(&m);
  const map::Map& home = *all[id % all.size()];
  auto record = shared::models::player::Player::create(shared::models::player::Attributes::all(20));
  record.position = {static_cast<int32_t>(home.min_x + home.width / 2) + static_cast<int32_t>(id % 5) * 10,
                     static_cast<int32_t>(home.min_y + home.height / 2)};
  commands.spawn(player::PlayerBundle::create(id, fmt::format("{}@steam", id), fmt::format("bot{}", id), record),
                 map::MapMarker{home.name});
}

void move_bots(engine::EventReader<network::FromClient<player::MoveDirection>> moves,
               engine::Query<const player::Player&, engine::Transform&> players, engine::Res<engine::Time<>> time) {
  for (const auto& move : moves.read()) {
    for (auto [player, transform] : players) {
      if (player.value != move.client_id) continue;
      transform->translation.x += move.event.value.x * 60.0f * time->delta_secs();
      transform->translation.y += move.event.value.y * 60.0f * time->delta_secs();
    }
  }
}

std::unique_ptr<engine::App> make_server(const std::string& source) {
  auto app = std::make_unique<engine::App>();
  app->add_plugins(engine::task::TaskPoolPlugin{}, engine::asset::AssetPlugin{source + "/assets"});
  app->insert_resource(network::NetworkStatus{network::ClientStatus::Disconnected, false});
  app->add_plugins(network::server::Plugin{}, GamePlugin{source + "/assets/maps"});
  app->add_observer(admit_bots);
  app->add_systems(engine::FixedUpdate, move_bots);
  return app;
}

// A bot: the replication client alone, over the server's protocol (no simulation of its own).
std::unique_ptr<engine::App> make_bot(const network::Protocol& protocol) {
  auto app = std::make_unique<engine::App>();
  app->insert_resource(protocol);
  app->add_plugins(network::ClientReplicationPlugin{});
  app->add_event<player::MoveDirection>();
  return app;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The components of every entity a bot holds, byte for byte against the server's; and the bot
// must hold exactly the replicated entities the server lets it see.
std::size_t differences(engine::World& server, engine::World& bot, uint64_t id) {
  const auto& protocol = server.resource<network::Protocol>();
  const auto& replication = server.resource<network::ReplicationServer>();
  const auto& entities = bot.resource<network::ServerEntityMap>();
  std::size_t visible = 0, wrong = 0;
  auto* marked = server.find_storage<network::Replicated>();
  for (std::size_t i = 0; marked && i < marked->size(); ++i) {
    if (replication.is_visible(id, marked->entities()[i])) ++visible;
  }
  if (visible != entities.size()) ++wrong;
  engine::wire::Bytes a, b;
  for (const auto& [server_entity, local] : entities.to_local()) {
    if (!server.contains(server_entity)) {
      ++wrong;
      continue;
    }
    for (const auto& component : protocol.components) {
      a.clear();
      b.clear();
      const bool on_bot = component.encode_from(bot, local, b);
      if (!on_bot) continue;
      component.encode_from(server, server_entity, a);
      if (component.name == "SpellCaster") continue;  // refers to entities: mapped on the bot
      if (a != b) ++wrong;
    }
  }
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const std::size_t kBots = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 30;
  engine::log::set_filter("warn");
  const std::string source = TOVRIN_SOURCE_DIR;

  auto server = make_server(source);
  network::server::Server request;
  request.port = 0;
  request.bind_address = "127.0.0.1";
  server->world().send_event(request);
  const auto loading = Clock::now();
  while (!server->world().has_resource<network::UdpServerTransport>() ||
         server->world().resource<engine::State<state::ServerState>>().get() != state::ServerState::Connected) {
    server->update();
    if (auto exit = server->exit_requested()) return exit->code;
    if (Clock::now() - loading > std::chrono::seconds(60)) {
      std::fprintf(stderr, "the server did not start\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const uint16_t port = server->world().resource<network::UdpServerTransport>().server->port();

  std::vector<std::unique_ptr<engine::App>> bots;
  for (std::size_t i = 0; i < kBots; ++i) {
    bots.push_back(make_bot(server->world().resource<network::Protocol>()));
    auto started = network::start_connection(bots.back()->world(),
                                             network::ConnectRequest{"127.0.0.1", port, 1000 + i, {}});
    if (!started) {
      std::fprintf(stderr, "bot %zu: %s\n", i, started.error().c_str());
      return 1;
    }
  }

  std::vector<double> update_ms;
  uint64_t received_at_start = 0;
  auto received = [&] {
    uint64_t total = 0;
    for (auto& bot : bots) total += bot->world().resource<network::UdpClientTransport>().client->bytes_received();
    return total;
  };
  const auto start = Clock::now();
  auto next = start;
  bool measuring = false;
  Clock::time_point measured_from;
  uint64_t frame = 0;
  auto run_frame = [&](bool inputs) {
    const auto before = Clock::now();
    server->update();
    const auto after = Clock::now();
    if (measuring) update_ms.push_back(std::chrono::duration<double, std::milli>(after - before).count());
    for (std::size_t i = 0; i < bots.size(); ++i) {
      if (inputs) {
        const float angle = static_cast<float>(frame) * 0.01f + static_cast<float>(i);
        bots[i]->world().send_event(player::MoveDirection{{std::cos(angle), std::sin(angle)}});
      }
      bots[i]->update();
    }
    ++frame;
    next += kFrame;
    std::this_thread::sleep_until(next);
  };

  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    if (!measuring && Clock::now() - start > std::chrono::seconds(2)) {
      measuring = true;
      measured_from = Clock::now();
      received_at_start = received();
    }
    run_frame(true);
  }
  const double measured = std::chrono::duration<double>(Clock::now() - measured_from).count();
  const uint64_t bytes = received() - received_at_start;

  // Settle: no more inputs; let the last changes and acknowledgements through.
  for (int i = 0; i < 256; ++i) run_frame(false);

  std::size_t connected = 0, wrong = 0;
  for (std::size_t i = 0; i < bots.size(); ++i) {
    connected += bots[i]->world().resource<network::ReplicationClient>().status() == network::ConnectionStatus::Connected;
    wrong += differences(server->world(), bots[i]->world(), 1000 + i);
  }
  std::printf("bots connected: %zu of %zu\n", connected, kBots);
  std::printf("measured: %.1f s\n", measured);
  std::printf("bytes per second per client (server to client, UDP payload with ENet headers): %.0f\n",
              static_cast<double>(bytes) / measured / static_cast<double>(kBots));
  const auto& stats = server->world().resource<network::ReplicationServer>().stats();
  std::printf("replication payload over the whole run: structure %llu B, value updates %llu B (%llu values, %llu sent "
              "again), events %llu B\n",
              static_cast<unsigned long long>(stats.changes_bytes), static_cast<unsigned long long>(stats.update_bytes),
              static_cast<unsigned long long>(stats.values_sent), static_cast<unsigned long long>(stats.values_sent_again),
              static_cast<unsigned long long>(stats.event_bytes));
  std::printf("server update time: p50 %.3f ms, p99 %.3f ms over %zu updates\n", percentile(update_ms, 0.5),
              percentile(update_ms, 0.99), update_ms.size());
  std::printf("replicated worlds equal to the server's: %s (%zu differences)\n", wrong == 0 ? "yes" : "NO", wrong);
  return wrong == 0 && connected == kBots ? 0 : 1;
}
