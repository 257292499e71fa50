/*
 * Runs the per-frame asset work on the world's resources: finished loads enter their stores early
 * in the frame, unused assets leave them at its end, and each step then hands the noted changes on
 * as events. Building the plugin puts the server and the type registry in place before the two
 * systems that need them.
 */
#include "engine/asset/plugin.hpp"

#include <fmt/format.h>

#include "engine/task/task_pools.hpp"

namespace engine::asset {
namespace {

// The lookup refers to the world, so it must not outlive the call it is made for.
AssetServer::StoreLookup stores_of(World& world) {
  const AssetTypes* types = world.get_resource<AssetTypes>();
  return [&world, types](const AssetType& type) { return types ? types->store(world, type) : nullptr; };
}

}  // namespace

void apply_finished_loads(World& world) {
  AssetServer* server = world.resource_ptr<AssetServer>();
  if (!server) return;
  server->apply_finished(stores_of(world));
  if (const AssetTypes* types = world.get_resource<AssetTypes>()) types->send_events(world);
}

void free_unused_assets(World& world) {
  AssetServer* server = world.resource_ptr<AssetServer>();
  if (!server) return;
  server->free_unused(stores_of(world));
  if (const AssetTypes* types = world.get_resource<AssetTypes>()) types->send_events(world);
}

void AssetPlugin::build(App& app) {
  const auto* pools = app.world().get_resource<task::TaskPools>();
  if (!pools) throw BuildError("AssetPlugin needs the task pools: add engine::task::TaskPoolPlugin first");
  AssetServer server(root, pools->io_shared());
  server.set_all_blocking(all_blocking);
  app.insert_resource(std::move(server));
  app.init_resource<AssetTypes>();
  // Must follow the AssetTypes resource: init_asset throws BuildError without it.
  init_asset<LoadedFolder>(app);
  app.add_systems(First, apply_finished_loads);
  app.add_systems(Last, free_unused_assets);
}

}  // namespace engine::asset
