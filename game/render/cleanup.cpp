/*
 * Despawns the entities of a match in one pass and logs how many there were.
 */
#include "game/render/cleanup.hpp"

#include "engine/log/log.hpp"

namespace game::render {
namespace {
inline constexpr engine::log::Logger logger{"game::render"};
}  // namespace

void cleanup_game_entities(
    engine::Query<engine::Entity,
                  engine::Or<engine::With<mechanics_core::player::Player>, engine::With<mechanics_core::monster::Monster>,
                             engine::With<mechanics_core::npc::Npc>, engine::With<mechanics_core::spell::Spell>,
                             engine::With<mechanics_core::item::Item>, engine::With<mechanics_core::buff::Buff>>>
        game_entities,
    engine::Commands commands) {
  std::size_t count = 0;
  // The Or filter yields an entity once even if it has several of these components. The count is
  // of matched entities, without the children that go with them.
  for (engine::Entity entity : game_entities) {
    commands.entity(entity).despawn_recursive();
    ++count;
  }
  logger.info("Cleaned up {} game entities", count);
}

}  // namespace game::render
