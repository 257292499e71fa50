/*
 * Hands events this program wrote back to itself through each channel's type-erased
 * deliver_locally, with read positions kept in the system's Local state so each pass resumes where
 * the last stopped.
 */
#include "core/network/local_delivery.hpp"

#include <cstdint>
#include <vector>

#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "engine/ecs/ecs.hpp"

namespace mechanics_core::network {

namespace {

// Each channel's read position, per direction, in registration order.
struct DeliveryCursors {
  std::vector<uint64_t> client;
  std::vector<uint64_t> server;
};

void deliver(engine::World& world, engine::Registry<EventChannel>& channels, std::vector<uint64_t>& cursors) {
  // Cursors pair with channels by index; resizing keeps existing positions and starts newly
  // registered channels at 0.
  cursors.resize(channels.size(), 0);
  for (std::size_t i = 0; i < channels.size(); ++i) channels[i].entry.deliver_locally(world, cursors[i]);
}

void deliver_events_locally(engine::World& world, engine::Local<DeliveryCursors> cursors) {
  auto* protocol = world.resource_ptr<Protocol>();
  if (!protocol) return;
  deliver(world, protocol->client_events, cursors->client);
  deliver(world, protocol->server_events, cursors->server);
}

bool single_player(std::optional<engine::Res<NetworkStatus>> status) {
  // While this is false the system does not run and the cursors stand still.
  return has_authority(status) && !server_running(status);
}

}  // namespace

void LocalDeliveryPlugin::build(engine::App& app) {
  app.world().init_resource<Protocol>();
  app.add_systems(engine::PostUpdate, engine::system(deliver_events_locally).run_if(single_player));
}

}  // namespace mechanics_core::network
