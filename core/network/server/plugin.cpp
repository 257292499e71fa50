/*
 * Starts the game server and keeps the record of admissions under way. On entering
 * ServerState::Connecting a Server event is read, the UDP socket is bound, and the replication
 * server and its transport enter the world through a queued command; a check in Update then sets
 * the state to Connected once the server runs. PendingAuthenticatedPlayers holds at most one entry
 * per client id, numbered so that an older attempt can be told from the current one.
 */
#include "core/network/server/plugin.hpp"

#include <arpa/inet.h>

#include <chrono>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/network/client_replication.hpp"
#include "core/network/conditions.hpp"
#include "core/network/local_delivery.hpp"
#include "core/network/server/visibility.hpp"
#include "core/network/registration.hpp"
#include "core/network/wire.hpp"
#include "core/player/components.hpp"
#include "core/state/app_state.hpp"
#include "engine/http/http.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::network::server {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::network::server"};

// A time before the epoch gives nullopt, since casting a negative count to uint64_t would wrap to
// a huge duration.
std::optional<engine::Duration> wall_clock() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (nanos < 0) return std::nullopt;
  return engine::Duration::from_nanos(static_cast<uint64_t>(nanos));
}

// A client that is connecting or connected to another server is no server itself.
bool server_or_single_player(std::optional<engine::Res<NetworkStatus>> status) { return !client_connected(status); }

bool server_is_running(std::optional<engine::Res<ReplicationServer>> server) { return server && (*server)->running(); }

}  // namespace

std::vector<std::string> public_addresses(const std::vector<std::string>& texts, uint16_t port) {
  std::vector<std::string> addresses;
  for (const std::string& text : texts) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
      addresses.push_back(fmt::format("{}:{}", text, port));
    } else if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
      // INET6_ADDRSTRLEN already counts the terminating zero, so the longest IPv6 text fits.
      char canonical[INET6_ADDRSTRLEN] = {};
      inet_ntop(AF_INET6, &v6, canonical, sizeof canonical);
      addresses.push_back(fmt::format("[{}]:{}", canonical, port));
    } else {
      logger.warn("Failed to parse IP address '{}': {}", text, "invalid IP address syntax");
    }
  }
  return addresses;
}

// The public addresses are only logged; the socket is bound to bind_address alone. A failure comes
// back as text, and nothing has touched the world by then.
engine::Expected<CreatedServer, std::string> create_server(uint16_t port, const std::string& bind_address,
                                                           const std::optional<std::vector<std::string>>& public_ips,
                                                           const udp::ChannelLayout& channels, uint64_t fingerprint) {
  // The time itself is not used, only whether it can be represented.
  if (!wall_clock()) return std::string("the system clock reads a time before the Unix epoch");
  const std::vector<std::string> addresses = public_ips ? public_addresses(*public_ips, port) : std::vector<std::string>{};
  logger.info("Using public addresses: [{}]", fmt::join(addresses, ", "));
  logger.info("Binding UDP to {}:{}", bind_address, port);
  udp::ServerSettings settings;
  settings.bind_address = bind_address;
  settings.port = port;
  settings.channels = channels;
  settings.fingerprint = fingerprint;
  auto link = udp::UdpServer::bind(std::move(settings));
  if (!link) return fmt::format("Failed to bind to {}:{}: {}", bind_address, port, link.error());
  return CreatedServer{ReplicationServer{}, UdpServerTransport{std::move(*link)}};
}

// Replaces any entry the client already has. If last_number_ is 3 and client 7 begins twice, the
// attempts are 4 and 5: current(7, 4) is then null and current(7, 5) finds the entry.
uint64_t PendingAuthenticatedPlayers::begin(uint64_t client_id, engine::Duration now) {
  entries_[client_id] = PendingAuthentication{++last_number_, now, std::nullopt, {}};
  return last_number_;
}

// An existing entry keeps its number, so current() still finds it after acceptance. start_time
// moves to now, so the wait before acceptance no longer counts towards the entry's age.
void PendingAuthenticatedPlayers::accept(uint64_t client_id, std::string steam_id, engine::Duration now) {
  PendingAuthentication& entry = entries_[client_id];
  // Number 0 marks an entry that operator[] has just created; begin() increments before it
  // assigns, so it gets a number of its own here.
  if (entry.number == 0) entry = PendingAuthentication{++last_number_, now, std::nullopt, {}};
  entry.start_time = now;
  entry.steam_id = std::move(steam_id);
}

// True if there was an entry to remove; ending an unknown client is harmless.
bool PendingAuthenticatedPlayers::end(uint64_t client_id) { return entries_.erase(client_id) != 0; }

// The pointer refers to the stored entry itself, so look it up again after any call that begins or
// ends an admission.
const PendingAuthentication* PendingAuthenticatedPlayers::current(uint64_t client_id, uint64_t number) const {
  const PendingAuthentication* entry = find(client_id);
  return entry && entry->number == number ? entry : nullptr;
}

const PendingAuthentication* PendingAuthenticatedPlayers::find(uint64_t client_id) const {
  const auto it = entries_.find(client_id);
  return it == entries_.end() ? nullptr : &it->second;
}

bool PendingAuthenticatedPlayers::awaiting_name(uint64_t client_id) const {
  const PendingAuthentication* entry = find(client_id);
  return entry && entry->accepted();
}

// Scans the stored Player components for the client id. It is false while no Player storage
// exists, so it can be asked before the first player is spawned.
bool has_player(engine::World& world, uint64_t client_id) {
  auto* players = world.find_storage<player::Player>();
  if (!players) return false;
  players->prepare();
  for (std::size_t i = 0; i < players->size(); ++i) {
    if (players->value(static_cast<uint32_t>(i)).value == client_id) return true;
  }
  return false;
}

// Each request is bound at once, but its resources are inserted only when the queued command runs.
// The first failure ends the system with its error, leaving later requests without a server.
engine::Result start_server(engine::EventReader<Server> requests, engine::Res<Protocol> protocol,
                            engine::Commands commands) {
  logger.info("Starting server");
  for (const Server& request : requests.read()) {
    auto created = create_server(request.port, request.bind_address, request.public_ips, channel_layout(*protocol),
                                 protocol_fingerprint(*protocol));
    if (!created) return engine::Error{created.error()};
    logger.info("Starting Server on port {} with bind address {}", request.port, request.bind_address);
    if (request.public_ips) logger.info("Public IP addresses: {}", *request.public_ips);
    // Set before the server is moved into the command, so it enters the world with its admission
    // test in place.
    created->server.admitted = &has_player;
    // The lambda is mutable because it moves its captures out, which also means it can run only
    // once. One command inserts both resources, so no system runs between the two insertions.
    commands.add([made = std::move(*created)](engine::World& world) mutable {
      world.insert_resource(std::move(made.server));
      world.insert_resource(std::move(made.transport));
    });
  }
  return {};
}

// Tests the server itself as well as through its run condition, since the optional may be empty.
void check_connection_status(std::optional<engine::Res<ReplicationServer>> server,
                             engine::NextState<state::ServerState>& next) {
  if (!server || !(*server)->running()) return;
  logger.info("Server started: Setting state to connected");
  next.set(state::ServerState::Connected);
}

void Plugin::build(engine::App& app) {
  // start_server reads requests only on entering Connecting, which may come after the frame that
  // sent them.
  app.add_event<Server>(engine::EventOptions{.retained = true, .capacity = 16});
  app.init_resource<PendingAuthenticatedPlayers>();
  app.add_plugins(ServerReplicationPlugin{}, ClientReplicationPlugin{});
  // Single-player delivery (practice: the program's own requests reach its simulation as client
  // 0's) and the HTTP requests of the admission and the client's menus.
  if (!app.is_plugin_added<LocalDeliveryPlugin>()) app.add_plugins(LocalDeliveryPlugin{});
  if (!app.is_plugin_added<engine::http::Plugin>()) app.add_plugins(engine::http::Plugin{});
  app.add_systems(engine::on_enter(state::ServerState::Connecting),
                  engine::system(start_server).run_if(server_or_single_player));
  // Polled each frame while Connecting, because the server resource does not exist yet when
  // start_server returns; it stops once the state has changed.
  app.add_systems(engine::Update, engine::system(check_connection_status)
                                      .run_if(engine::in_state(state::ServerState::Connecting))
                                      .run_if(server_is_running));
  // Registered here as well as in AdmissionPlugin, as a program may add this plugin without that
  // one.
  app.add_event<SpawnPlayerEvent>();

  // The map visibility of what the server replicates (it needs the game's entity kinds, which the
  // shared network plugin below them cannot see): on every fixed step, in this order.
  app.init_resource<MapInterestSet>();
  app.add_systems(engine::FixedUpdate,
                  engine::chain(setup_initial_visibility, update_client_map_interest, apply_map_visibility));
}

}  // namespace mechanics_core::network::server
