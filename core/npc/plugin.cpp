/*
 * Registers the replication rules, definition loading and id counter of NPCs, and turns map
 * placements into entities on entering Connected. The spawning system looks each placement up in
 * the definition list, draws an id from the shared counter and queues the entity through commands.
 * The definitions must be in place before that state is entered, or the system stops with a
 * warning.
 */
#include "core/npc/plugin.hpp"

#include <utility>

#include "core/map/membership.hpp"
#include "core/network/conditions.hpp"
#include "core/network/registration.hpp"
#include "core/npc/loading.hpp"
#include "core/state/app_state.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"
#include "engine/math/transform.hpp"

namespace mechanics_core::npc::plugin {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::npc::plugin"};

}  // namespace

void spawn_npcs_from_map(engine::Commands commands, engine::Query<const map::Map&> maps,
                         engine::Res<NpcDefinitions> definitions, engine::ResMut<NextNpcId> next_id) {
  if (definitions->empty()) {
    logger.warn("No npc definitions loaded, can't spawn map npcs");
    return;
  }
  for (const map::Map& map : maps) {
    logger.info("Spawning {} npcs from map '{}'", map.npcs.size(), map.name);
    for (const map::SpawnPoint& placement : map.npcs) {
      const NpcDefinition* definition = definitions->at(placement.id);
      // The skip comes before an id is drawn, so a bad placement leaves no gap: placements 0, 7
      // and 1 with two definitions take ids 0 and 1.
      if (definition == nullptr) {
        logger.warn("Invalid npc definition ID {} in map '{}'", placement.id, map.name);
        continue;
      }
      const uint64_t npc_id = next_id.get().value;
      next_id->value += 1;
      spawn_npc(commands, *definition, npc_id, map.name, placement.position.x, placement.position.y);
      logger.info("Spawned npc {} (type {}) at {} on map {}", npc_id, placement.id,
                  engine::debug_string(placement.position), map.name);
    }
  }
}

void spawn_npc(engine::Commands& commands, const NpcDefinition& definition, uint64_t npc_id, std::string map_name,
               float x, float y) {
  const engine::Entity npc =
      commands.spawn(NpcBundle::create(npc_id, definition, x, y), map::MapMarker{std::move(map_name)}).id();
  commands.entity(npc).insert(npc_collider(definition));
  logger.info("Spawned npc entity {} with ID {}", engine::debug_string(npc), npc_id);
}

void Plugin::build(engine::App& app) const {
  // The order of these calls is the order of the rules in the protocol text and so part of its
  // fingerprint: client and server must register alike. NpcSize gets no rule here.
  network::replicate_group<Npc, engine::Transform>(app);
  network::replicate<NpcName>(app);
  network::replicate<NpcAngle>(app);
  network::replicate<NpcState>(app);

  register_definition_loading(app, network::has_authority);
  app.init_resource<NextNpcId>();

  app.add_systems(engine::on_enter(state::ServerState::Connected),
                  engine::system(spawn_npcs_from_map).run_if(network::has_authority));
}

}  // namespace mechanics_core::npc::plugin
