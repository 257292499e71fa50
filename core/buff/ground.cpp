/*
 * Puts buffs on the ground and moves them into players' lists when touched. A spawn request
 * becomes an entity with an id, a definition id, a map marker and a collider; a later collision
 * with a player turns it into an ActiveBuff, which starts unapplied, so the Stats are not changed
 * here. Spawns, despawns and new lists wait in commands, while BuffState and existing lists change
 * at once. That difference is why pickups check the state and keep their own record of new lists
 * within a pass.
 */
#include "core/buff/ground.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/fmt/debug.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::buff {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::buff"};

// What a pickup did to the list: filled an empty one, added an entry, or restarted one already
// there.
enum class Given { First, New, Refreshed };

// Adds `buff` to `list`, or restarts the entry of the same definition (its effects and whether
// they are applied stay as they are).
Given give(std::vector<ActiveBuff>& list, ActiveBuff buff) {
  // This search keeps at most one entry per definition, so the same buff never stacks.
  auto held = std::find_if(list.begin(), list.end(), [&](const ActiveBuff& b) { return b.def_id == buff.def_id; });
  if (held != list.end()) {
    // Only the timer restarts. `applied` stays set, so the effects are not put on the Stats a
    // second time.
    held->duration_timer.reset();
    return Given::Refreshed;
  }
  // Has to be read before the push, after which the list is never empty.
  const bool first = list.empty();
  list.push_back(std::move(buff));
  return first ? Given::First : Given::New;
}

}  // namespace

BuffBundle BuffBundle::create(uint64_t id, const BuffDefinition& definition, engine::Vec2 position) {
  return {{{Buff{id}, BuffDefId{definition.id}, BuffName{definition.name},
            engine::Transform::from_xyz(position.x, position.y, 0.0f), BuffRadius{10.0f}, BuffState::Available,
            network::Replicated{}}}};
}

void handle_buff_spawns(engine::Commands commands, engine::EventReader<SpawnBuffEvent> requests,
                        engine::Res<BuffDefinitions> definitions, engine::ResMut<NextBuffId> next_id) {
  for (const SpawnBuffEvent& request : requests.read()) {
    const BuffDefinition* definition = definitions->find(request.def_id);
    if (!definition) continue;
    // Incremented only once the definition is known, so a dropped request uses up no id.
    const uint64_t id = ++next_id->value;
    commands.spawn(BuffBundle::create(id, *definition, request.position), map::MapMarker{request.map},
                   ground_buff_collider());
    logger.info("Spawned buff {} at position {}", definition->name, engine::debug(request.position));
  }
}

void handle_buff_pickups(
    engine::Commands commands, engine::EventReader<collisions::CollisionEvent> collisions,
    engine::Query<engine::Entity, const player::Player&, const engine::Transform&, const common::Stats&,
                  const map::MapMarker&, ActiveBuffs*>
        players,
    engine::Query<engine::Entity, const Buff&, const BuffDefId&, BuffState&, const map::MapMarker&> buffs,
    engine::Res<BuffDefinitions> definitions, engine::Res<map::MapMarkerDB> markers,
    network::ServerEventWriter<BuffPickupEvent> clients) {
  // The lists this step creates, for players who had none: a player's later pickups in the same
  // step go into them, as if each pickup had been applied before the next.
  std::vector<std::pair<engine::Entity, std::vector<ActiveBuff>>> created;

  for (const collisions::CollisionEvent& event : collisions.read()) {
    engine::Entity player_entity = event.entity_a;
    engine::Entity buff_entity = event.entity_b;
    // The pair may arrive in either order, so both are tried; a collision that is not between a
    // player and a ground buff is skipped.
    if (!players.contains(player_entity) || !buffs.contains(buff_entity)) {
      std::swap(player_entity, buff_entity);
      if (!players.contains(player_entity) || !buffs.contains(buff_entity)) continue;
    }
    auto [entity, player, transform, stats, player_map, active] = *players.get(player_entity);
    auto [ground, buff, def_id, state, buff_map] = *buffs.get(buff_entity);
    // The despawn below is only queued, so the entity can still turn up in later collisions of
    // this pass. The state, written at once, is what keeps a second player from taking the same
    // buff.
    if (state.get() != BuffState::Available || buff_map.value != player_map.value) continue;
    const BuffDefinition* definition = definitions->find(def_id.value);
    // Checked before the state changes, so a buff with an unknown definition stays on the ground.
    if (!definition) continue;

    *state = BuffState::PickedUp;
    commands.entity(ground).despawn_recursive();

    Given given;
    if (active) {
      given = give(active->value, ActiveBuff::create(*definition));
    } else {
      // One entry per player: someone without a list who touches two buffs of one definition in
      // this pass gets First, then Refreshed, and ends with a single entry.
      auto it = std::find_if(created.begin(), created.end(), [&](const auto& c) { return c.first == entity; });
      if (it == created.end()) it = created.insert(created.end(), {entity, {}});
      given = give(it->second, ActiveBuff::create(*definition));
    }
    switch (given) {
      case Given::First: logger.info("Player {} picked up first buff {}", player.value, definition->name); break;
      case Given::New: logger.info("Player {} picked up new buff {}", player.value, definition->name); break;
      case Given::Refreshed: logger.info("Player {} refreshed buff {}", player.value, definition->name); break;
    }

    const engine::Vec2 position{transform.translation.x, transform.translation.y};
    network::send_event_in_map(player_map.value, BuffPickupEvent{buff.value, def_id.value, player.value, position},
                               clients, *markers);
  }

  // Each new list joins whatever the player holds when the commands apply, entry by entry.
  for (auto& [entity, list] : created) {
    // The command runs after `created` is gone, so it takes the list over by move. Going through
    // `give` again restarts an entry that is already held instead of duplicating it.
    commands.entity(entity).modify_or_insert<ActiveBuffs>([list = std::move(list)](ActiveBuffs& held) mutable {
      for (ActiveBuff& buff : list) give(held.value, std::move(buff));
    });
  }
}

}  // namespace mechanics_core::buff
