/*
 * Moves players through portals in response to collision events. Each event is sorted into
 * traveller and doorway, then checked against the player's LastMapTransition and against the
 * loaded maps. A passage that holds up sets the transform, notifies that player's client and
 * writes a new LastMapTransition, which governs the next contacts.
 */
#include "core/collisions/portals.hpp"

#include "core/map/geometry.hpp"
#include "core/map/membership.hpp"
#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::collisions {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::collisions"};

// Strips the ending as often as it repeats, so "cave.tmx.tmx" becomes "cave".
std::string_view without_tmx(std::string_view name) {
  constexpr std::string_view kTmx = ".tmx";
  while (name.ends_with(kTmx)) name.remove_suffix(kTmx.size());
  return name;
}

}  // namespace

engine::Vec2 portal_map_offset(const std::optional<engine::Res<map::WorldData>>& world, std::string_view target_map) {
  if (!world) return {};
  for (const auto& entry : (*world)->maps) {
    // Only the file name is stripped, so target_map has to come without the ending to match.
    if (without_tmx(entry.file_name) == target_map) return map::world_offset(entry.x, entry.y);
  }
  return {};
}

void handle_portal_collisions(engine::Commands commands, engine::EventReader<CollisionEvent> events,
                              engine::Query<const map::Portal&> portals,
                              std::optional<engine::Res<map::WorldData>> world, engine::Query<const map::Map&> maps,
                              engine::Query<engine::Entity, const player::Player&, const LastMapTransition*,
                                            engine::Transform*>
                                  players,
                              network::ServerEventWriter<map::MapChangeEvent> clients,
                              engine::Res<engine::Time<engine::Fixed>> time) {
  for (const CollisionEvent& event : events.read()) {
    engine::Entity traveller = event.entity_a;
    engine::Entity doorway = event.entity_b;
    // Events name the pair in either order. If neither side is a player, the second check drops
    // the event.
    if (!players.contains(traveller)) std::swap(traveller, doorway);
    if (!players.contains(traveller)) continue;
    const map::Portal* portal = portals.get(doorway);
    if (!portal) continue;

    auto found = players.get(traveller);
    auto& [entity, player, last, transform] = *found;
    const float now = time->elapsed_secs();
    if (last) {
      // After a teleport at 10.0 s with a 0.5 s cooldown, a contact at 10.3 s is ignored and one
      // at 10.5 s gets past this check.
      if (now - last->transition_time < last->transition_cooldown) continue;
      if (portal->target_map == last->destination_map) continue;
    }

    // The destination is looked up before anything is changed, so a refused portal leaves the
    // position and the last transition as they were.
    const map::Map* destination = map::find_map_at(portal->spawn_position, maps);
    if (!destination) {
      logger.error("Portal to map {} leads outside every map: player {} stays", portal->target_map, player.value);
      continue;
    }

    logger.info("Player {} is entering portal to map {}", player.value, portal->target_map);
    // The transform is optional: a player without one is not moved here but still gets the event
    // and the new record. Only x and y are set, so z keeps its value.
    if (transform) {
      transform->translation.x = portal->spawn_position.x;
      transform->translation.y = portal->spawn_position.y;
      logger.info("Server repositioned player to {}", engine::debug_string(portal->spawn_position));
    }
    clients.send_to(player.value, map::MapChangeEvent{player.value, portal->target_map, destination->title,
                                                      destination->lvl_range, portal->spawn_position,
                                                      portal_map_offset(world, portal->target_map)});
    commands.entity(entity).insert(LastMapTransition{portal->target_map, now, kPortalCooldownSecs});
  }
}

}  // namespace mechanics_core::collisions
