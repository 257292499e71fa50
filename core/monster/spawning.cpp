/*
 * Builds one monster entity from each spawn request. The definition is copied out of the event,
 * searched for repeated items, read for the collider and the thinker, and finally moved into the
 * bundle. That move has to come last, because it gives up the definition's contents.
 */
#include "core/monster/spawning.hpp"

#include <utility>
#include <vector>

#include "core/map/membership.hpp"
#include "core/monster/ai/scoring.hpp"
#include "core/monster/bundle.hpp"
#include "engine/log/log.hpp"

namespace mechanics_core::monster {

namespace {

inline constexpr engine::log::Logger logger{"mechanics_core::monster"};

// Each item id that occurs more than once, with its count, in order of first occurrence.
std::vector<std::pair<uint32_t, std::size_t>> repeated_items(const std::vector<uint32_t>& ids) {
  std::vector<std::pair<uint32_t, std::size_t>> counts;
  for (uint32_t id : ids) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == id; });
    if (it == counts.end()) {
      counts.emplace_back(id, 1);
    } else {
      ++it->second;
    }
  }
  // Single ids can go only after the whole list is counted: {0, 0, 4} counts as (0, 2) and (4, 1),
  // and only (0, 2) is returned.
  std::erase_if(counts, [](const auto& c) { return c.second < 2; });
  return counts;
}

}  // namespace

void handle_monster_spawns(engine::Commands commands, engine::EventReader<SpawnMonsterEvent> requests) {
  for (const SpawnMonsterEvent& request : requests.read()) {
    MonsterDefinition definition = request.definition;
    for (const auto& [item, count] : repeated_items(definition.item_ids)) {
      logger.error("Monster definition {} has duplicate item ID {}: {} times", definition.id, item, count);
    }
    // Saved ahead of the spawn call, because its arguments have no fixed order of evaluation and
    // one of them moves the definition away.
    const uint32_t def_id = definition.id;
    const collisions::Collider collider = monster_collider(definition);
    engine::ai::ThinkerBuilder thinker = ai::monster_thinker(definition.name, request.monster_id);
    commands
        .spawn(MonsterBundle::create(request.monster_id, std::move(definition), request.position.x, request.position.y),
               map::MapMarker{request.map_name}, MonsterDefId{def_id})
        .insert(collider)
        .insert(std::move(thinker));
  }
}

}  // namespace mechanics_core::monster
